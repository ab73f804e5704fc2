#ifndef COLOURCALCULATOR_H
#define COLOURCALCULATOR_H

#include <QColor>
#include <QFrame>
#include <QScopedPointer>
#include <QVariantList>

class ColourLightDarkWidget;
class ColourSwatch;

namespace Ui {
class ColourCalculator;
}

// The painting-colour chooser: the current colour with its opacity, six
// harmonies of a base colour (base, complement, two analogous and two
// split-complementary colours, each with a lighter and a darker variant) and
// six memory swatches. Every pick is announced with colorSelected; the main
// window reports the brush colour back with setColour. Keeps its colours and
// sliders in the settings group "ColourHarmony" and answers "/colour" and
// "/colour/brightness".
class ColourCalculator : public QFrame
{
    Q_OBJECT

public:
    explicit ColourCalculator(QWidget *parent = nullptr);
    ~ColourCalculator() override;

    // The current colour, opacity included.
    QColor colour() const;
    // The colour the harmonies are built around.
    QColor base() const;
    // Shows a colour choice done, undone or redone: the colour, opacity
    // included, as the current one, and the harmonies of the base colour it
    // was chosen under. Announces nothing.
    void showChoice(const QColor &colour, const QColor &base);

signals:
    void colorSelected(const QColor &colour);

public slots:
    // Makes the colour the current and base colour and announces it.
    void colorPicked(const QColor &colour);
    // Shows the colour's red, green and blue as current; announces nothing.
    void setColour(const QColor &colour);
    void swatchColorSelected(const QColor &colour);
    void swatchColourBase(ColourSwatch *swatch);
    void swatchColorStore(ColourSwatch *swatch);
    void swatchDoubleClick();
    void colourUpdate(const QColor &colour);
    void on_mHueVal_valueChanged(int angle);
    void on_mSatVal_valueChanged(int value);
    // One number 0..1: the base colour's hue and saturation at that lightness.
    void ctlBrightness(const QString &path, const QVariantList &values);
    // Three numbers: red, green and blue, as ints 0..255 or doubles 0..1.
    void ctlColour(const QString &path, const QVariantList &values);

private:
    // The base colour and its five harmonies, each with its variants.
    QList<ColourLightDarkWidget *> harmonies() const;
    QList<ColourSwatch *> memorySwatches() const;
    // Makes the colour the base and builds its harmonies.
    void setBase(const QColor &colour);
    // The analogous and split colours of the base for the current angle.
    void updateNeighbours(int hue, int saturation, int lightness);
    void readSettings();
    void writeSettings() const;

    QScopedPointer<Ui::ColourCalculator> mUi;
};

#endif // COLOURCALCULATOR_H
