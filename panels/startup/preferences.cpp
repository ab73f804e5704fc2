/*
 * The options window's buttons: Apply makes both tabs write their options and then closes the
 * window, while Cancel closes it with nothing written.
 */
#include "preferences.h"
#include "ui_preferences.h"

Preferences::Preferences(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::Preferences)
{
    mUi->setupUi(this);
    connect(mUi->mApply, &QPushButton::clicked, this, &Preferences::on_mApply_clicked);
    connect(mUi->mCancel, &QPushButton::clicked, this, &Preferences::on_mCancel_clicked);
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
}

void Preferences::on_mCancel_clicked()
{
    close();
}
