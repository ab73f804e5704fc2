#ifndef PREFERENCESGENERAL_H
#define PREFERENCESGENERAL_H

#include <QWidget>

namespace Ui {
class PreferencesGeneral;
}

// The "General" options tab: main timer interval and undo steps. The logging
// level is shown only; it is neither applied nor stored.
class PreferencesGeneral : public QWidget
{
    Q_OBJECT

public:
    explicit PreferencesGeneral(QWidget *parent = nullptr);
    ~PreferencesGeneral() override;

    // Sets the main timer interval, then the undo limit (a new limit clears
    // the undo history).
    void apply();

signals:
    // Declared for those that look it up by name, never emitted.
    void updatePreferences();

private:
    Ui::PreferencesGeneral *mUi;
};

#endif // PREFERENCESGENERAL_H
