#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// File > New Project...: the project file and its target (the options of
// `orb new-project`: family, device, package, speed). OK creates the project
// (OrbProject::createProject) and closes the dialog; when that fails the
// reason is shown (object name "error") and the dialog stays open. The
// fields' object names are "file", "family", "device", "package" and "speed".
class NewProjectDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NewProjectDialog(const QString &folder, QWidget *parent = nullptr);

    // The project file created, once accepted.
    QString projectFile() const { return m_created; }

public Q_SLOTS:
    void accept() override;

private:
    void browse();

    QLineEdit *m_file;
    QLineEdit *m_family;
    QLineEdit *m_device;
    QLineEdit *m_package;
    QLineEdit *m_speed;
    QLabel *m_error;
    QString m_folder;
    QString m_created;
};
