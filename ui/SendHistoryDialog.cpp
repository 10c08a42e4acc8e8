/*
 * Shows the send history as a list above a details label and a page viewer. All three are fed by a
 * controller that owns the model and carries out reads, retries, removals and page loads.
 * refresh() asks the controller to read; the model reset saves the selected id, and onLoaded
 * restores that selection, or the first row, when loaded fires. Selecting a row fills the details
 * at once and requests its page. onPageLoaded matches the page against m_shownId, so an answer for
 * a row no longer shown is dropped. The buttons ask for confirmation where needed and pass the
 * entry's id to the controller.
 */
#include "SendHistoryDialog.h"

#include "DataCollectionDialog.h"
#include "DataCollectionHtmlViewer.h"
#include "transmit/SendHistoryController.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

using Entry = CrvC_SendHistory::Entry;
using Model = CrvC_SendHistoryModel;

CrvC_SendHistoryDialog::CrvC_SendHistoryDialog(QWidget *parent, std::shared_ptr<CrvC_ProxyLogins> logins)
    : Gui::Clip::Dialog(parent, nullptr, "CrvC_SendHistoryDialog")
    , m_controller(new CrvC_SendHistoryController(this, std::move(logins)))
{
    setWindowTitle(tr("Sent Reports"));
    auto *layout = new QVBoxLayout(this);

    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // selectedId reads IdRole instead of a row number, so the selection survives re-reads that
    // reorder rows.
    m_list->setModel(m_controller->model());
    m_list->header()->setStretchLastSection(true);
    // setModel creates a new selection model, so this connect must come after it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CrvC_SendHistoryDialog::onSelectionChanged);
    // A new read of the history keeps the selected entry selected.
    connect(m_controller->model(), &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_selectedBeforeLoad = selectedId(); });
    connect(m_controller, &CrvC_SendHistoryController::loaded, this, &CrvC_SendHistoryDialog::onLoaded);
    connect(m_controller, &CrvC_SendHistoryController::pageLoaded, this,
            &CrvC_SendHistoryDialog::onPageLoaded);
    connect(m_controller, &CrvC_SendHistoryController::pageFileWritten, this, [](const QString &file) {
        // An empty file name opens nothing; otherwise the written file goes to the web browser as
        // a file URL.
        if (!file.isEmpty())
            Gui::Clip::HelpManager::runWebBrowser(QUrl::fromLocalFile(file).toString());
    });

    m_details = new QLabel(this);
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_page = new CrvC_DataCollectionHtmlViewer(this);
    // The viewer does not follow links itself; onPageLinkClicked chooses between the browser and
    // writing the full page.
    m_page->setOpenLinks(false);
    connect(m_page, &QTextBrowser::anchorClicked, this, &CrvC_SendHistoryDialog::onPageLinkClicked);

    auto *pagePane = new QWidget(this);
    auto *pageLayout = new QVBoxLayout(pagePane);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(m_details);
    pageLayout->addWidget(m_page, 1);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_list);
    splitter->addWidget(pagePane);
    // Extra height goes to the page pane rather than the list.
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    connect(m_controller, &CrvC_SendHistoryController::messageChanged, m_message, &QLabel::setText);
    QString where = CrvC_SendHistory::defaultDirectory();
    // Shortens the home folder: with home "/home/u", "/home/u/x/history" is shown as
    // "~/x/history". The trailing slash keeps a sibling such as "/home/ux" from being shortened.
    if (where.startsWith(QDir::homePath() + QLatin1Char('/')))
        where.replace(0, QDir::homePath().size(), QStringLiteral("~"));
    auto *folder = new QLabel(tr("Kept in %1").arg(QDir::toNativeSeparators(where)), this);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(folder);

    m_retry = new QPushButton(tr("&Retry"), this);
    m_retry->setToolTip(tr("Upload the selected report again now"));
    m_delete = new QPushButton(tr("&Delete"), this);
    m_clear = new QPushButton(tr("C&lear All"), this);
    auto *close = new QPushButton(tr("&Close"), this);
    auto *buttons = new QHBoxLayout();
    buttons->addWidget(m_retry);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_clear);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_retry, &QPushButton::clicked, this, &CrvC_SendHistoryDialog::retrySelected);
    connect(m_delete, &QPushButton::clicked, this, &CrvC_SendHistoryDialog::deleteSelected);
    connect(m_clear, &QPushButton::clicked, this, &CrvC_SendHistoryDialog::clearAll);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    setCancelButton(close);

    resize(820, 640);
    // Puts the buttons and panes into the state for no selection before anything is read.
    onSelectionChanged();
    // Last, so every widget that onLoaded and onSelectionChanged touch already exists.
    refresh();
}

CrvC_SendHistoryDialog::~CrvC_SendHistoryDialog() = default;

void CrvC_SendHistoryDialog::refresh()
{
    m_controller->refresh();
}

void CrvC_SendHistoryDialog::onLoaded()
{
    // When rowOf gives a negative row (the saved id is no longer found), the first row is selected
    // instead.
    const int row = m_controller->model()->rowOf(m_selectedBeforeLoad);
    if (m_controller->model()->rowCount() > 0)
        m_list->setCurrentIndex(m_controller->model()->index(row < 0 ? 0 : row, 0));
    // Columns before OutcomeColumn fit their contents; the rest are left as they are, and the last
    // section stretches.
    for (int column = 0; column < Model::OutcomeColumn; ++column)
        m_list->resizeColumnToContents(column);
    // Called explicitly because reselecting the same row may bring no selectionChanged, yet the
    // entry's attempts may have changed.
    onSelectionChanged();
    Q_EMIT listLoaded();
}

qint64 CrvC_SendHistoryDialog::selectedId() const
{
    const QModelIndexList rows = m_list->selectionModel()->selectedRows();
    // 0 stands for no selection; SingleSelection allows at most one row.
    return rows.isEmpty() ? 0 : rows.first().data(Model::IdRole).toLongLong();
}

const Entry *CrvC_SendHistoryDialog::selectedEntry() const
{
    return m_controller->model()->entry(selectedId());
}

void CrvC_SendHistoryDialog::onSelectionChanged()
{
    const Entry *entry = selectedEntry();
    m_retry->setEnabled(
        entry && CrvC_SendHistoryController::retryOf(*entry) != CrvC_SendHistoryController::Retry::No);
    m_delete->setEnabled(entry != nullptr);
    m_clear->setEnabled(m_controller->model()->rowCount() > 0);
    if (!entry) {
        m_shownId = 0;
        m_details->clear();
        m_page->clear();
        return;
    }
    // The first arg() fills %1 to %3 in one pass, and the next two fill %4 and %5; the hash bytes
    // are read as Latin-1.
    QString details = tr("Project: %1   Design: %2\nDestination: %3, %4 bytes, SHA-256 %5")
                          .arg(entry->project, entry->design, entry->destination)
                          .arg(entry->bytes)
                          .arg(QString::fromLatin1(entry->sha256));
    if (!entry->domain.isEmpty() || !entry->regid.isEmpty())
        details += tr("\nForm fields: domain=%1, regid=%2").arg(entry->domain, entry->regid);
    // One line per attempt: local start time, state name, then ": " and at most 200 characters of
    // the detail when there is one.
    for (const CrvC_SendHistory::Attempt &attempt : entry->attempts)
        details +=
            tr("\n%1  %2%3")
                .arg(attempt.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                     CrvC_SendHistory::stateName(attempt.state),
                     attempt.detail.isEmpty() ? QString() : QLatin1String(": ") + attempt.detail.left(200));
    m_details->setText(details);
    // Reselecting or reloading the shown entry updates the details but neither clears nor
    // refetches the page.
    if (entry->id == m_shownId)
        return;
    m_shownId = entry->id;
    m_page->clear();
    // Enough of the page to fill the viewer and to tell whether it is cut: a
    // character takes at most four bytes.
    m_controller->loadPage(entry->id, 4 * (CrvC_DataCollectionDialog::ContentsLimit + 1));
}

void CrvC_SendHistoryDialog::onPageLoaded(qint64 id, const QByteArray &page, const QString &error)
{
    // A page that arrives after the selection moved on is ignored.
    if (id != m_shownId)
        return;
    // An error replaces the page with its HTML-escaped text in a paragraph; otherwise the UTF-8
    // page goes through the same contentsText as the review dialog.
    m_page->setHtml(error.isEmpty() ? CrvC_DataCollectionDialog::contentsText(QString::fromUtf8(page))
                                    : QLatin1String("<P>") + error.toHtmlEscaped() + QLatin1String("</P>"));
    Q_EMIT pageShown();
}

void CrvC_SendHistoryDialog::onPageLinkClicked(const QUrl &url)
{
    // Every link except BrowseContentsUrl goes to the web browser unchanged.
    if (url.toString() != QLatin1String(CrvC_DataCollectionDialog::BrowseContentsUrl)) {
        Gui::Clip::HelpManager::runWebBrowser(url.toString());
        return;
    }
    // The whole page goes to a file of its own in the history's folder, for
    // the browser; the next one replaces it.
    m_controller->writePageFile(m_shownId);
}

bool CrvC_SendHistoryDialog::confirm(const QString &question)
{
    // No is the default, so pressing Enter alone does not confirm.
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
           == QMessageBox::Yes;
}

void CrvC_SendHistoryDialog::retrySelected()
{
    const Entry *entry = selectedEntry();
    if (!entry)
        return;
    const qint64 id = entry->id;
    const CrvC_SendHistoryController::Retry retry = CrvC_SendHistoryController::retryOf(*entry);
    if (retry == CrvC_SendHistoryController::Retry::No)
        return;
    // A report that left already goes again only when the user says so.
    const bool confirmed = retry == CrvC_SendHistoryController::Retry::OnceConfirmed;
    if (confirmed
        && !confirm(tr("Report %1 has left already (%2). Send it again?").arg(id).arg(entry->outcome())))
        return;
    // Disabled at once against a second click; the next selection change evaluates it again.
    m_retry->setEnabled(false);
    m_controller->retry(id, confirmed);
}

void CrvC_SendHistoryDialog::deleteSelected()
{
    const Entry *entry = selectedEntry();
    // With nothing selected or a No answer, nothing is removed.
    if (!entry
        || !confirm(tr("Remove report %1 (%2, %3) and its page from the history?")
                        .arg(entry->id)
                        .arg(Model::text(*entry, Model::TimeColumn), entry->outcome())))
        return;
    m_controller->remove(entry->id);
}

void CrvC_SendHistoryDialog::clearAll()
{
    // One question covers the entries, their pages and the kept copies; the controller removes
    // them all.
    if (!confirm(tr("Remove every sent report and its page from the history, and the copies of reports "
                    "kept for sending?")))
        return;
    m_controller->clear();
}
