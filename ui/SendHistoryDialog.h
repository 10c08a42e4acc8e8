#pragma once

#include "host/gui/Dialog.h"
#include "transmit/SendHistory.h"

#include <memory>

class CrvC_DataCollectionHtmlViewer;
class CrvC_ProxyLogins;
class CrvC_SendHistoryController;
class QLabel;
class QPushButton;
class QTreeView;
class QUrl;

// "Sent reports": a view of the send history's controller
// (CrvC_SendHistoryController), newest first. The selected report's page is
// shown as it was sent (a large page only in its beginning, as in the review
// dialog); a failed upload can be sent again, a report that left already
// once the user confirms; an entry deleted and the whole history cleared,
// each once the user confirms.
class CrvC_SendHistoryDialog : public Gui::Clip::Dialog
{
    Q_OBJECT
public:
    // `logins` serve the retries (CrvC_SendRetry).
    explicit CrvC_SendHistoryDialog(QWidget *parent = nullptr, std::shared_ptr<CrvC_ProxyLogins> logins = {});
    ~CrvC_SendHistoryDialog() override;

    CrvC_SendHistoryController *controller() const { return m_controller; }
    QTreeView *list() const { return m_list; }
    CrvC_DataCollectionHtmlViewer *pageViewer() const { return m_page; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *clearButton() const { return m_clear; }

public Q_SLOTS:
    // Reads the history again; listLoaded() follows.
    void refresh();
    void retrySelected();
    // Asks, then removes the selected entry.
    void deleteSelected();
    // Asks, then removes every entry.
    void clearAll();

Q_SIGNALS:
    void listLoaded();
    void pageShown();

private:
    void onLoaded();
    void onSelectionChanged();
    void onPageLoaded(qint64 id, const QByteArray &page, const QString &error);
    void onPageLinkClicked(const QUrl &url);
    qint64 selectedId() const;
    const CrvC_SendHistory::Entry *selectedEntry() const;
    bool confirm(const QString &question);

    CrvC_SendHistoryController *m_controller = nullptr;
    QTreeView *m_list = nullptr;
    qint64 m_selectedBeforeLoad = 0;
    QLabel *m_details = nullptr;
    CrvC_DataCollectionHtmlViewer *m_page = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_clear = nullptr;
    qint64 m_shownId = 0;
};
