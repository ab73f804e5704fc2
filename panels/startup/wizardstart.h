#ifndef WIZARDSTART_H
#define WIZARDSTART_H

#include <QWizard>

namespace Ui {
class WizardStart;
}

// The start-up wizard: one page with the terms of use. Nothing is accepted
// or stored; closing it in any way just ends it.
class WizardStart : public QWizard
{
    Q_OBJECT

public:
    explicit WizardStart(QWidget *parent = nullptr);
    ~WizardStart() override;

private:
    Ui::WizardStart *mUi;
};

#endif // WIZARDSTART_H
