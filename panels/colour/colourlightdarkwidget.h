#ifndef COLOURLIGHTDARKWIDGET_H
#define COLOURLIGHTDARKWIDGET_H

#include <QColor>
#include <QScopedPointer>
#include <QWidget>

class ColourSwatch;

namespace Ui {
class ColourLightDarkWidget;
}

// A colour between a lighter and a darker variant of it, the lightness moved
// by a step in HSL terms.
class ColourLightDarkWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ColourLightDarkWidget(QWidget *parent = nullptr);
    ~ColourLightDarkWidget() override;

    // The centre colour.
    QColor colour() const;
    QColor lightColour() const;
    QColor darkColour() const;
    double lightness() const { return mLightness; }

signals:
    void colorSelected(const QColor &colour);
    void colorStore(ColourSwatch *swatch);

public slots:
    void setColour(const QColor &colour);
    void setLightness(double step);
    void swatchColorSelected(const QColor &colour);
    void swatchColorSet(ColourSwatch *swatch);

private:
    void updateVariants();

    QScopedPointer<Ui::ColourLightDarkWidget> mUi;
    double mLightness = 0.1;
};

#endif // COLOURLIGHTDARKWIDGET_H
