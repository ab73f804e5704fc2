#ifndef PREFERENCES_H
#define PREFERENCES_H

#include <QWidget>

namespace Ui {
class Preferences;
}

// The options window: a "General" and a "Rendering" tab over the options of
// the application object, read when the window is built and written back
// through the application's setters on "Apply".
class Preferences : public QWidget
{
    Q_OBJECT

public:
    explicit Preferences(QWidget *parent = nullptr);
    ~Preferences() override;

public slots:
    // Tells whoever listens that the options may have changed; Apply does not.
    void updateReceived() { emit updatePreferences(); }

signals:
    // Emitted by updateReceived() only.
    void updatePreferences();

private slots:
    void on_mApply_clicked();
    void on_mCancel_clicked();

private:
    Ui::Preferences *mUi;
};

#endif // PREFERENCES_H
