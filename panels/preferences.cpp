#include "preferences.h"
#include "ui_preferences.h"

Preferences::Preferences(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::Preferences)
{
    // The form connects the buttons to their slots by name.
    mUi->setupUi(this);
}

Preferences::~Preferences()
{
    delete mUi;
}

void Preferences::on_mApply_clicked()
{
    mUi->mGeneral->apply();
    mUi->mRender->apply();
    close();
    updateReceived();
}

void Preferences::on_mCancel_clicked()
{
    close();
}
