/*
 * Tells a click from a hold with one single-shot timer started on each press: a release while it
 * still runs is a pick, and its timeout after holdTime is a store request.
 */
#include "colourswatch.h"
#include "ui_colourswatch.h"

#include <QMouseEvent>

ColourSwatch::ColourSwatch(QWidget *parent)
    : QFrame(parent)
    , mUi(new Ui::ColourSwatch)
{
    mUi->setupUi(this);
    mTimer.setSingleShot(true);
    connect(&mTimer, &QTimer::timeout, this, &ColourSwatch::onTimer);
}

ColourSwatch::~ColourSwatch() = default;

void ColourSwatch::setColour(const QColor &colour)
{
    mColour = colour;
    // The style sheet uses only red, green and blue, so the colour's opacity is not drawn.
    setStyleSheet(QStringLiteral("background-color: rgb( %1, %2, %3 );")
                      .arg(colour.red())
                      .arg(colour.green())
                      .arg(colour.blue()));
}

void ColourSwatch::onTimer()
{
    emit colorStore(this);
}

void ColourSwatch::mousePressEvent(QMouseEvent *event)
{
    mTimer.start(holdTime());
    event->accept();
}

void ColourSwatch::mouseReleaseEvent(QMouseEvent *event)
{
    // A press held long enough has already stored; its release picks nothing.
    if (mTimer.isActive()) {
        mTimer.stop();
        emit colorSelected(mColour);
    }
    event->accept();
}

void ColourSwatch::mouseDoubleClickEvent(QMouseEvent *event)
{
    emit doubleClick();
    event->accept();
}
