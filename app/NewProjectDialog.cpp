/*
 * Asks for a project file and four target strings, creating the project when OK is pressed. browse
 * fills the file field from a save dialog; accept checks the name, resolves it against the
 * starting folder and creates the project. The dialog closes only when creation succeeded;
 * otherwise the error label shows why and the dialog stays open. After acceptance, projectFile
 * returns the absolute path created.
 */
#include "NewProjectDialog.h"

#include "host/project/OrbProject.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NewProjectDialog::NewProjectDialog(const QString &folder, QWidget *parent)
    : QDialog(parent)
    , m_file(new QLineEdit(this))
    , m_family(new QLineEdit(this))
    , m_device(new QLineEdit(this))
    , m_package(new QLineEdit(this))
    , m_speed(new QLineEdit(this))
    , m_error(new QLabel(this))
    , m_folder(folder)
{
    setWindowTitle(tr("New Project"));
    // The table gives each field the object name listed beside it, so the fields can be found by
    // name.
    const std::pair<QLineEdit *, const char *> names[] = {{m_file, "file"},
                                                          {m_family, "family"},
                                                          {m_device, "device"},
                                                          {m_package, "package"},
                                                          {m_speed, "speed"}};
    for (const auto &[field, name] : names)
        field->setObjectName(QLatin1String(name));
    auto *browse = new QPushButton(tr("&Browse..."), this);
    connect(browse, &QPushButton::clicked, this, &NewProjectDialog::browse);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file);
    fileRow->addWidget(browse);

    auto *form = new QFormLayout;
    form->addRow(tr("Project &file:"), fileRow);
    form->addRow(tr("&Family:"), m_family);
    form->addRow(tr("&Device:"), m_device);
    form->addRow(tr("&Package:"), m_package);
    form->addRow(tr("&Speed:"), m_speed);
    m_error->setObjectName(QStringLiteral("error"));
    m_error->setWordWrap(true);
    m_error->hide();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &NewProjectDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
}

void NewProjectDialog::browse()
{
    const QString file =
        QFileDialog::getSaveFileName(this, tr("New Project"), m_folder, tr("Projects (*.orb)"), nullptr,
                                     QFileDialog::DontConfirmOverwrite);
    if (!file.isEmpty())
        m_file->setText(QDir::toNativeSeparators(file));
}

void NewProjectDialog::accept()
{
    // Separators are turned back from native form, and blanks around the name are dropped, so an
    // all-blank field counts as empty.
    QString file = QDir::fromNativeSeparators(m_file->text().trimmed());
    QString error;
    if (file.isEmpty()) {
        error = tr("Name the project file.");
    } else {
        // With folder /home/p, "a/chip" becomes "a/chip.orb" and then /home/p/a/chip.orb; absolute
        // names keep their own folder.
        if (!file.endsWith(QLatin1String(".orb")))
            file += QLatin1String(".orb");
        file = QDir(m_folder).absoluteFilePath(file);
        const OrbProject::ProjectDocument::Target target{
            m_family->text().trimmed(), m_device->text().trimmed(), m_package->text().trimmed(),
            m_speed->text().trimmed()};
        // An existing file is refused rather than overwritten.
        if (QFileInfo::exists(file))
            error = tr("%1 exists already.").arg(QDir::toNativeSeparators(file));
        else if (OrbProject::createProject(file, target, &error))
            m_created = file;
    }
    // m_created stays empty on every failure path, whether the name was blank, the file existed or
    // createProject failed.
    if (m_created.isEmpty()) {
        m_error->setText(error);
        m_error->show();
        return;
    }
    QDialog::accept();
}
