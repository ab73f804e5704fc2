/*
 * Checks the blend-mode form against a live OpenGL context. Each test starts with cleared settings
 * and a context whose blending state is set by hand, builds a BlendModes form, and reads the
 * chosen text of its combo boxes by object name. The form shows the context's state unless a
 * stored setting that fits its list says otherwise. It builds no rows without a current context,
 * and changing a choice neither writes settings nor changes the context.
 */
#include "gl/glfixture.h"
#include "panels/brushsettings/blendmodes.h"
#include "testenvironment.h"

#include "app/app.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>

namespace {

QString shown(const BlendModes &form, const char *key)
{
    // A missing row gives placeholder text instead of a null dereference, so the comparison fails
    // with a readable value.
    auto *combo = form.findChild<QComboBox *>(QLatin1String(key));
    return combo ? combo->currentText() : QStringLiteral("<no row>");
}

QStringList labels(const BlendModes &form)
{
    // Labels come in the order findChildren returns them, so comparing the list also checks the
    // order of the form's rows.
    QStringList texts;
    for (const QLabel *label : form.findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

} // namespace

class TestBlendModes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void withoutContextStaysEmpty();
    void showsTheContextState();
    void listsEveryChoice();
    void storedSettingsWin_data();
    void storedSettingsWin();
    void writesNothing();

private:
    // A context with blending on and separate equations and factors set.
    void setBlendState();

    // The context every test reads from: initTestCase creates it once at 4×4, and init makes it
    // current again before each test.
    GLFixture mGL;
};

void TestBlendModes::initTestCase()
{
    QVERIFY(mGL.initialise(QSize(4, 4)));
}

void TestBlendModes::init()
{
    // Cleared first so that a stored value from an earlier row cannot override the context state
    // the form should show.
    QSettings().clear();
    QVERIFY(mGL.makeCurrent());
    // Set after makeCurrent, since GL calls act only on the current context.
    setBlendState();
}

void TestBlendModes::setBlendState()
{
    QOpenGLFunctions_2_1 *gl = mGL.functions();
    gl->glEnable(GL_BLEND);
    gl->glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    gl->glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    // XOR is the value the out-of-list row falls back to, and the one writesNothing expects to
    // survive.
    gl->glLogicOp(GL_XOR);
}

void TestBlendModes::withoutContextStaysEmpty()
{
    // Released so that buildForm finds no current context; the form must then stay without a
    // layout or combo boxes.
    mGL.doneCurrent();
    BlendModes form;
    form.buildForm();
    QVERIFY(!form.layout());
    QVERIFY(form.findChildren<QComboBox *>().isEmpty());
}

void TestBlendModes::showsTheContextState()
{
    BlendModes form;
    form.buildForm();
    QVERIFY(form.findChild<QCheckBox *>(QStringLiteral("BlendingEnabled"))->isChecked());
    QCOMPARE(shown(form, "BlendEquationRGB"), QStringLiteral("Subtract"));
    QCOMPARE(shown(form, "BlendEquationAlpha"), QStringLiteral("Maximum"));
    QCOMPARE(shown(form, "BlendSrcFuncRGB"), QStringLiteral("Src Alpha"));
    QCOMPARE(shown(form, "BlendDstFuncRGB"), QStringLiteral("One Minus Src Alpha"));
    QCOMPARE(shown(form, "BlendSrcFuncAlpha"), QStringLiteral("One"));
    QCOMPARE(shown(form, "BlendDstFuncAlpha"), QStringLiteral("Zero"));
    QCOMPARE(shown(form, "BlendLogicOp"), QStringLiteral("Xor"));
    // This context has separate functions: the four factor rows, not the two.
    const QStringList rows = labels(form);
    QCOMPARE(rows,
             (QStringList{
                 "Blending Enabled:", "Blend Equation:", "Blend Equation Alpha:", "Blend Color:", "Source RGB Factor:",
                 "Dest RGB Factor:", "Source Alpha Factor:", "Dest Alpha Factor:", "Logic Operation:"}));
}

void TestBlendModes::listsEveryChoice()
{
    BlendModes form;
    form.buildForm();
    const auto *equation = form.findChild<QComboBox *>(QStringLiteral("BlendEquationRGB"));
    const auto *factor = form.findChild<QComboBox *>(QStringLiteral("BlendSrcFuncAlpha"));
    const auto *logic = form.findChild<QComboBox *>(QStringLiteral("BlendLogicOp"));
    // Stored settings are read as positions in these lists: index 3 holds GL_MIN, so index 4 is
    // the Maximum row used by storedSettingsWin.
    QCOMPARE(equation->count(), 5);
    QCOMPARE(equation->itemText(2), QStringLiteral("Reverse Subtract"));
    QCOMPARE(equation->itemData(3).toUInt(), uint(GL_MIN));
    QCOMPARE(factor->count(), 19);
    QCOMPARE(factor->itemText(14), QStringLiteral("Src Alpha Saturate"));
    QCOMPARE(factor->itemData(18).toUInt(), uint(GL_ONE_MINUS_SRC1_ALPHA));
    QCOMPARE(logic->count(), 16);
    QCOMPARE(logic->itemText(4), QStringLiteral("No Op"));
    QCOMPARE(logic->itemData(15).toUInt(), uint(GL_OR_INVERTED));
}

void TestBlendModes::storedSettingsWin_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("expected");
    // Each stored number is read as an index into that row's list, so 2 picks Copy over the
    // context's Xor.
    QTest::newRow("logic operation") << "BlendLogicOp" << QVariant(2) << "Copy";
    QTest::newRow("equation") << "BlendEquationRGB" << QVariant(4) << "Maximum";
    QTest::newRow("factor") << "BlendDstFuncAlpha" << QVariant(10) << "Constant Colour";
    // 99 is past the 16 logic operations and "many" is no number, so these rows keep the context's
    // value.
    QTest::newRow("out of the list") << "BlendLogicOp" << QVariant(99) << "Xor";
    QTest::newRow("not a number") << "BlendSrcFuncRGB" << QVariant("many") << "Src Alpha";
}

void TestBlendModes::storedSettingsWin()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, expected);
    QSettings().setValue(QStringLiteral("BlendModes/") + key, stored);
    // Stored as false, it overrides the context, where blending is on.
    QSettings().setValue(QStringLiteral("BlendModes/BlendingEnabled"), false);
    BlendModes form;
    form.buildForm();
    QCOMPARE(shown(form, key.toLatin1().constData()), expected);
    QVERIFY(!form.findChild<QCheckBox *>(QStringLiteral("BlendingEnabled"))->isChecked());
}

void TestBlendModes::writesNothing()
{
    {
        BlendModes form;
        form.buildForm();
        // Index 0 differs from the context's Xor; the checks below show the choice was neither
        // stored, even when the form went out of scope, nor passed to the context.
        form.findChild<QComboBox *>(QStringLiteral("BlendLogicOp"))->setCurrentIndex(0);
    }
    QVERIFY(QSettings().childGroups().isEmpty());
    GLint logic = 0;
    mGL.functions()->glGetIntegerv(GL_LOGIC_OP_MODE, &logic);
    QCOMPARE(logic, GLint(GL_XOR));
}

QUENWICK_TEST_MAIN(TestBlendModes)
#include "tst_blendmodes.moc"
