#include "preferencesgeneral.h"
#include "ui_preferencesgeneral.h"

#include "app/app.h"

PreferencesGeneral::PreferencesGeneral(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::PreferencesGeneral)
{
    mUi->setupUi(this);
    const App *app = App::instance();
    mUi->mMainTimerDelay->setValue(app->mainTimerDelay());
    mUi->mUndoLimit->setValue(app->undoLimit());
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
