#pragma once

#include "transmit/ProxyLogins.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

// Asks for the user name and password of a proxy that wants a login, naming
// the proxy as host:port and where it came from, with the choice to remember
// the login in the desktop's keyring. It only collects the answer: what the
// send does with it is CrvC_SendUsingSSL's and CrvC_ProxyLogins' business.
// OK needs a user name.
class CrvC_ProxyLoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CrvC_ProxyLoginDialog(const CrvC_ProxyLogins::Request &request, QWidget *parent = nullptr);

    CrvC_ProxyLogins::Answer answer() const;

    // The dialog over `parent`, modal; false on Cancel, and without asking
    // where nobody can answer a dialog (Gui::Clip::ApplicationBase::isInteractive).
    static bool ask(QWidget *parent, const CrvC_ProxyLogins::Request &request,
                    CrvC_ProxyLogins::Answer *answer);

    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QCheckBox *rememberBox() const { return m_remember; }

private:
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QCheckBox *m_remember = nullptr;
};
