/*
 * Fills the wizard's text browser with the terms of use, built from the application's name,
 * version and organization name.
 */
#include "wizardstart.h"
#include "ui_wizardstart.h"

#include <QCoreApplication>

WizardStart::WizardStart(QWidget *parent)
    : QWizard(parent)
    , mUi(new Ui::WizardStart)
{
    mUi->setupUi(this);
    const QString name = QCoreApplication::applicationName();
    // %1 is the application name, %2 its version and %3 the organization name. They are filled in
    // by one arg call with three strings, so a % inside a name is not read as another placeholder.
    const QString terms =
        tr("<h3>%1 %2</h3>"
           "<p>%1 is provided as it is, without warranty of any kind, express or implied, including the "
           "warranties of merchantability and fitness for a particular purpose.</p>"
           "<p>You may use %1 for private and commercial work, in rehearsal and in performance. The pictures, "
           "presets and libraries you make with it are yours.</p>"
           "<p>You may not sell %1 itself or pass it off as your own work.</p>"
           "<p>In no event shall %3 be liable for any claim, damages or other liability arising from the use of "
           "%1, including the loss of data or an interrupted show. Keep copies of your work.</p>"
           "<p>The open source components that %1 uses come under their own licences; Help &gt; About names "
           "them.</p>")
            .arg(name, QCoreApplication::applicationVersion(), QCoreApplication::organizationName());
    mUi->textBrowser->setHtml(terms);
}

WizardStart::~WizardStart()
{
    delete mUi;
}
