/*
 * Lists the OpenGL blending state of the current context as translated combo-box rows and a check
 * box. buildForm queries each value through OpenGL 1.5 functions and passes it to addChoiceRow,
 * which selects the matching item and then lets a stored index in the settings group override it.
 * Which factor rows appear depends on the features the context reports. The three name-to-enum
 * tables feed every list, and nothing here sets any GL state.
 */
#include "blendmodes.h"

#include "panels/controls/storedchoice.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_1_5>
#include <QSettings>

namespace {

// One selectable item: an untranslated label and the enum value shown for it.
struct Choice
{
    const char *name;
    GLenum value;
};

// Equation names, also used for the separate alpha equation row; the label text is what the
// BlendModes translation context looks up.
const Choice equations[] = {
    {QT_TRANSLATE_NOOP("BlendModes", "Add"), GL_FUNC_ADD},
    {QT_TRANSLATE_NOOP("BlendModes", "Subtract"), GL_FUNC_SUBTRACT},
    {QT_TRANSLATE_NOOP("BlendModes", "Reverse Subtract"), GL_FUNC_REVERSE_SUBTRACT},
    {QT_TRANSLATE_NOOP("BlendModes", "Minimum"), GL_MIN},
    {QT_TRANSLATE_NOOP("BlendModes", "Maximum"), GL_MAX},
};

// Factor names shared by the RGB and alpha factor rows and by the combined rows on contexts
// without separate factors.
const Choice factors[] = {
    {QT_TRANSLATE_NOOP("BlendModes", "Zero"), GL_ZERO},
    {QT_TRANSLATE_NOOP("BlendModes", "One"), GL_ONE},
    {QT_TRANSLATE_NOOP("BlendModes", "Src Colour"), GL_SRC_COLOR},
    {QT_TRANSLATE_NOOP("BlendModes", "One Minus Src Colour"), GL_ONE_MINUS_SRC_COLOR},
    {QT_TRANSLATE_NOOP("BlendModes", "Dst Colour"), GL_DST_COLOR},
    {QT_TRANSLATE_NOOP("BlendModes", "One Minus Dst Colour"), GL_ONE_MINUS_DST_COLOR},
    {QT_TRANSLATE_NOOP("BlendModes", "Src Alpha"), GL_SRC_ALPHA},
    {QT_TRANSLATE_NOOP("BlendModes", "One Minus Src Alpha"), GL_ONE_MINUS_SRC_ALPHA},
    {QT_TRANSLATE_NOOP("BlendModes", "Dst Alpha"), GL_DST_ALPHA},
    {QT_TRANSLATE_NOOP("BlendModes", "One Minus Dst Alpha"), GL_ONE_MINUS_DST_ALPHA},
    {QT_TRANSLATE_NOOP("BlendModes", "Constant Colour"), GL_CONSTANT_COLOR},
    {QT_TRANSLATE_NOOP("BlendModes", "One Minus Constant Colour"), GL_ONE_MINUS_CONSTANT_COLOR},
    {QT_TRANSLATE_NOOP("BlendModes", "Constant Alpha"), GL_CONSTANT_ALPHA},
    {QT_TRANSLATE_NOOP("BlendModes", "One Minus Constant Alpha"), GL_ONE_MINUS_CONSTANT_ALPHA},
    {QT_TRANSLATE_NOOP("BlendModes", "Src Alpha Saturate"), GL_SRC_ALPHA_SATURATE},
    {QT_TRANSLATE_NOOP("BlendModes", "Src1 Colour"), GL_SRC1_COLOR},
    {QT_TRANSLATE_NOOP("BlendModes", "One Minus Src1 Colour"), GL_ONE_MINUS_SRC1_COLOR},
    {QT_TRANSLATE_NOOP("BlendModes", "Src1 Alpha"), GL_SRC1_ALPHA},
    {QT_TRANSLATE_NOOP("BlendModes", "One Minus Src1 Alpha"), GL_ONE_MINUS_SRC1_ALPHA},
};

const Choice logicOperations[] = {
    {QT_TRANSLATE_NOOP("BlendModes", "Clear"), GL_CLEAR},
    {QT_TRANSLATE_NOOP("BlendModes", "Set"), GL_SET},
    {QT_TRANSLATE_NOOP("BlendModes", "Copy"), GL_COPY},
    {QT_TRANSLATE_NOOP("BlendModes", "Copy Inverted"), GL_COPY_INVERTED},
    {QT_TRANSLATE_NOOP("BlendModes", "No Op"), GL_NOOP},
    {QT_TRANSLATE_NOOP("BlendModes", "Invert"), GL_INVERT},
    {QT_TRANSLATE_NOOP("BlendModes", "And"), GL_AND},
    {QT_TRANSLATE_NOOP("BlendModes", "Nand"), GL_NAND},
    {QT_TRANSLATE_NOOP("BlendModes", "Or"), GL_OR},
    {QT_TRANSLATE_NOOP("BlendModes", "Nor"), GL_NOR},
    {QT_TRANSLATE_NOOP("BlendModes", "Xor"), GL_XOR},
    {QT_TRANSLATE_NOOP("BlendModes", "Equiv"), GL_EQUIV},
    {QT_TRANSLATE_NOOP("BlendModes", "And Reverse"), GL_AND_REVERSE},
    {QT_TRANSLATE_NOOP("BlendModes", "And Inverted"), GL_AND_INVERTED},
    {QT_TRANSLATE_NOOP("BlendModes", "Or Reverse"), GL_OR_REVERSE},
    {QT_TRANSLATE_NOOP("BlendModes", "Or Inverted"), GL_OR_INVERTED},
};

// Translates each label in the BlendModes context that QT_TRANSLATE_NOOP marked, keeping table
// order, so item indices equal table indices.
template<std::size_t N>
QList<QPair<QString, GLenum>> translated(const Choice (&choices)[N])
{
    QList<QPair<QString, GLenum>> list;
    for (const Choice &choice : choices)
        list.append({BlendModes::tr(choice.name), choice.value});
    return list;
}

} // namespace

BlendModes::BlendModes(QWidget *parent)
    : QWidget(parent)
{
}

void BlendModes::buildForm()
{
    // With no current context, or when the 1.5 functions cannot be resolved, the method returns
    // before any layout exists.
    QOpenGLContext *context = QOpenGLContext::currentContext();
    auto *legacy = context ? context->versionFunctions<QOpenGLFunctions_1_5>() : nullptr;
    if (!legacy || !legacy->initializeOpenGLFunctions())
        return;
    // context is non-null here, since legacy could only be obtained from a context.
    QOpenGLFunctions *functions = context->functions();
    const auto query = [legacy](GLenum name) {
        // Starts at 0 so a query that writes nothing still yields a defined value, which then
        // matches no item except an entry whose enum is 0.
        GLint value = 0;
        legacy->glGetIntegerv(name, &value);
        return value;
    };

    const Choices equationChoices = translated(equations);
    const Choices factorChoices = translated(factors);
    const Choices logicChoices = translated(logicOperations);
    QSettings settings;
    settings.beginGroup(QStringLiteral("BlendModes"));
    auto *layout = new QFormLayout;

    auto *blending = new QCheckBox;
    blending->setObjectName(QStringLiteral("BlendingEnabled"));
    // A stored setting wins; the live GL_BLEND flag only fills in when the key is missing.
    blending->setChecked(
        settings.value(QStringLiteral("BlendingEnabled"), bool(legacy->glIsEnabled(GL_BLEND))).toBool());
    layout->addRow(tr("Blending Enabled:"), blending);

    addChoiceRow(layout, tr("Blend Equation:"), equationChoices, query(GL_BLEND_EQUATION_RGB), settings,
                 "BlendEquationRGB");
    // The alpha equation row exists only when the context can blend RGB and alpha with separate
    // equations.
    if (functions->hasOpenGLFeature(QOpenGLFunctions::BlendEquationSeparate))
        addChoiceRow(layout, tr("Blend Equation Alpha:"), equationChoices, query(GL_BLEND_EQUATION_ALPHA), settings,
                     "BlendEquationAlpha");
    if (functions->hasOpenGLFeature(QOpenGLFunctions::BlendColor))
        layout->addRow(tr("Blend Color:"), new QWidget);
    if (functions->hasOpenGLFeature(QOpenGLFunctions::BlendFuncSeparate)) {
        addChoiceRow(layout, tr("Source RGB Factor:"), factorChoices, query(GL_BLEND_SRC_RGB), settings,
                     "BlendSrcFuncRGB");
        addChoiceRow(layout, tr("Dest RGB Factor:"), factorChoices, query(GL_BLEND_DST_RGB), settings,
                     "BlendDstFuncRGB");
        addChoiceRow(layout, tr("Source Alpha Factor:"), factorChoices, query(GL_BLEND_SRC_ALPHA), settings,
                     "BlendSrcFuncAlpha");
        addChoiceRow(layout, tr("Dest Alpha Factor:"), factorChoices, query(GL_BLEND_DST_ALPHA), settings,
                     "BlendDstFuncAlpha");
    } else {
        // Without separate factors the combined source and destination factors are stored under
        // the RGB keys, so both layouts share those settings.
        addChoiceRow(layout, tr("Source Factor:"), factorChoices, query(GL_BLEND_SRC), settings, "BlendSrcFuncRGB");
        addChoiceRow(layout, tr("Dest Factor:"), factorChoices, query(GL_BLEND_DST), settings, "BlendDstFuncRGB");
    }
    // The logic operation row is always present, whatever features the context reports.
    addChoiceRow(layout, tr("Logic Operation:"), logicChoices, query(GL_LOGIC_OP_MODE), settings, "BlendLogicOp");

    setLayout(layout);
    // The group is closed only after every row has read its key inside it.
    settings.endGroup();
}

void BlendModes::addChoiceRow(QFormLayout *layout, const QString &label, const Choices &choices, GLint state,
                              QSettings &settings, const char *key)
{
    // The object name is the settings key, so each row's combo can be found by that key.
    auto *combo = new QComboBox;
    combo->setObjectName(QLatin1String(key));
    // Stays -1 when the queried state matches none of the choices; if several matched, the last
    // one would be kept.
    int current = -1;
    for (const QPair<QString, GLenum> &choice : choices) {
        // For example, a queried GL_FUNC_SUBTRACT matches the second equation entry, so current
        // becomes 1.
        if (GLint(choice.second) == state)
            current = combo->count();
        // Each item keeps its GL enum as item data beside the translated label.
        combo->addItem(choice.first, choice.second);
    }
    combo->setCurrentIndex(current);
    // The index from the GL state becomes the fallback, so a stored index for this key replaces
    // it.
    restoreIndex(combo, settings.value(QLatin1String(key), combo->currentIndex()));
    layout->addRow(label, combo);
}
