/*
 * Runs a modal prompt for a proxy's login. The constructor lays out a sentence naming the proxy, a
 * user field prefilled from the request, a masked password field and a keyring check box. answer()
 * reads the three widgets back into an Answer. ask() puts the two together: it refuses without
 * showing anything when the application cannot take input, and it fills the answer only after OK.
 */
#include "ProxyLoginDialog.h"

#include "host/gui/ApplicationBase.h"
#include "report/CorvidLogging.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CrvC_ProxyLoginDialog::CrvC_ProxyLoginDialog(const CrvC_ProxyLogins::Request &request, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ProxyLoginDialog"));
    setWindowTitle(tr("Proxy Login"));
    auto *layout = new QVBoxLayout(this);
    // A non-empty origin is appended after a single space, so an empty origin leaves the sentence
    // ending at "sent.".
    auto *text = new QLabel(
        tr("The proxy %1 asks for a user name and password before the report can be sent.").arg(request.proxy)
            + (request.origin.isEmpty() ? QString() : QLatin1Char(' ') + request.origin),
        this);
    // Plain text, so a proxy name or origin containing angle brackets is shown literally instead
    // of being read as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);

    auto *form = new QFormLayout;
    m_user = new QLineEdit(request.user, this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(tr("&User name:"), m_user);
    form->addRow(tr("&Password:"), m_password);
    layout->addLayout(form);
    m_remember = new QCheckBox(tr("&Remember in the keyring"), this);
    layout->addWidget(m_remember);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
    // OK starts disabled when the request has no user name, and the lambda keeps it enabled
    // exactly while the user field is non-empty; an empty password is accepted.
    ok->setEnabled(!request.user.isEmpty());
    connect(m_user, &QLineEdit::textChanged, ok,
            [ok](const QString &user) { ok->setEnabled(!user.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    (request.user.isEmpty() ? m_user : m_password)->setFocus();
}

CrvC_ProxyLogins::Answer CrvC_ProxyLoginDialog::answer() const
{
    CrvC_ProxyLogins::Answer answer;
    // Read from the widgets at call time, so calling it after exec() returns gives what was typed.
    answer.login = {m_user->text(), m_password->text()};
    answer.remember = m_remember->isChecked();
    return answer;
}

bool CrvC_ProxyLoginDialog::ask(QWidget *parent, const CrvC_ProxyLogins::Request &request,
                                CrvC_ProxyLogins::Answer *answer)
{
    Q_ASSERT(answer);
    // With no one to press OK, the request is logged and counted as a cancel rather than blocking
    // in exec().
    if (!Gui::Clip::ApplicationBase::isInteractive()) {
        CRVC_LOG(corvidSend, "Corvid: nobody can answer the login of the proxy %s: cancelled\n",
                 qUtf8Printable(request.proxy));
        return false;
    }
    CrvC_ProxyLoginDialog dialog(request, parent);
    // Cancel or closing the window returns false and leaves *answer as it was.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *answer = dialog.answer();
    return true;
}
