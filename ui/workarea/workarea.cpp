/*
 * Builds the work area from its designer form, swapping the form's placeholder display for either
 * the widget display or an OpenGL window wrapped in a container, then adds the mode tab bar below
 * it. Tab changes set the edit mode and the selections, and each mode change asks whichever
 * display exists to redraw.
 */
#include "workarea.h"
#include "ui_workarea.h"

#include "app/app.h"
#include "picture/layers/layer.h"
#include "ui/workarea/workareadisplay.h"
#include "ui/workarea/workareadisplaygl.h"
#include "ui/workarea/workareaviewport.h"

#include <QTabBar>

WorkArea::WorkArea(QWidget *parent)
    : QWidget(parent)
    , mUi(new Ui::WorkArea)
{
    mUi->setupUi(this);
    mUi->mRotation->hide();
    // The placeholder leaves the layout and is deleted, so the chosen display takes its slot at
    // index 0 with stretch 1.
    mUi->verticalLayout->removeWidget(mUi->mDisplay);
    delete mUi->mDisplay;

    QWidget *display = nullptr;
    // The choice is made once here; viewport and updateDisplay test which of the two pointers is
    // set.
    if (!App::instance()->renderWorkArea()) {
        mDisplayWidget = new WorkAreaDisplay(this, this);
        display = mDisplayWidget;
    } else {
        mDisplayGL = new WorkAreaDisplayGL(this);
        display = QWidget::createWindowContainer(mDisplayGL);
    }
    // The hidden rotation slider drives the viewport directly; viewport() already answers here
    // because one display was created above.
    connect(mUi->mRotation, &QSlider::valueChanged, viewport(), &WorkAreaViewport::setRotation);
    mUi->mDisplay = display;
    mUi->verticalLayout->insertWidget(0, display, 1);

    mTabBar = new QTabBar(this);
    mTabBar->setShape(QTabBar::RoundedSouth);
    mTabBar->addTab(tr("Editor"));
    mTabBar->addTab(tr("Mapping"));
    mTabBar->addTab(tr("Masking"));
    connect(mTabBar, &QTabBar::currentChanged, this, &WorkArea::onTabBarChanged);
    mUi->verticalLayout->insertWidget(1, mTabBar, 0);

    mUi->verticalLayout->update();
    display->setAcceptDrops(true);
    display->grabGesture(Qt::PinchGesture);
}

WorkArea::~WorkArea()
{
    delete mUi;
}

WorkAreaViewport *WorkArea::viewport() const
{
    if (mDisplayWidget)
        return mDisplayWidget->viewport();
    return mDisplayGL ? mDisplayGL->viewport() : nullptr;
}

void WorkArea::updateDisplay()
{
    if (mDisplayWidget)
        mDisplayWidget->update();
    else if (mDisplayGL)
        mDisplayGL->renderLater();
}

void WorkArea::setEditMode(EditMode mode)
{
    mEditMode = mode;
    updateDisplay();
}

void WorkArea::setRotation(int degrees)
{
    if (WorkAreaViewport *view = viewport())
        view->setRotation(degrees);
}

void WorkArea::onTabBarChanged(int index)
{
    App *app = App::instance();
    // Tab indexes equal the EditMode values, so the cast below turns index 1 into Mapping; an
    // index outside 0 to 2 changes nothing but still redraws.
    switch (index) {
    case int(EditMode::Editor):
    case int(EditMode::Mapping):
        if (mEditMode == EditMode::Masking) {
            app->escapeEvent();
            app->setSelectedLayerMask(QSharedPointer<InterfaceLayer>());
            app->setSelectedShape(QSharedPointer<InterfaceTool>());
        }
        mEditMode = EditMode(index);
        break;
    case int(EditMode::Masking): {
        app->escapeEvent();
        // Without a current layer there is no mask to draw on.
        const QSharedPointer<Layer> layer = qSharedPointerDynamicCast<Layer>(app->currentLayer());
        app->setSelectedLayerMask(layer ? layer->mask() : QSharedPointer<InterfaceLayer>());
        app->setSelectedShape(QSharedPointer<InterfaceTool>());
        mEditMode = EditMode::Masking;
        break;
    }
    default:
        break;
    }
    updateDisplay();
}
