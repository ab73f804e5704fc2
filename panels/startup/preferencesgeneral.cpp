#include "preferencesgeneral.h"
#include "ui_preferencesgeneral.h"

#include "app/app.h"

namespace {

// A stored value beyond the form's range is shown, and kept by Apply, as it is.
void showValue(QSpinBox *box, int value)
{
    box->setMaximum(qMax(box->maximum(), value));
    box->setValue(value);
}

} // namespace

PreferencesGeneral::PreferencesGeneral(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::PreferencesGeneral)
{
    mUi->setupUi(this);
    const App *app = App::instance();
    showValue(mUi->mMainTimerDelay, app->mainTimerDelay());
    showValue(mUi->mUndoLimit, app->undoLimit());
}

PreferencesGeneral::~PreferencesGeneral()
{
    delete mUi;
}

void PreferencesGeneral::apply()
{
    App *app = App::instance();
    app->setMainTimerDelay(uint(mUi->mMainTimerDelay->value()));
    app->setUndoLimit(mUi->mUndoLimit->value());
}
