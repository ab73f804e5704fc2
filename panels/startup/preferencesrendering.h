#ifndef PREFERENCESRENDERING_H
#define PREFERENCESRENDERING_H

#include <QWidget>

namespace Ui {
class PreferencesRendering;
}

// The "Rendering" options tab. Its choices follow what the OpenGL driver
// offers (framebuffer objects and blits, anisotropic filtering, multisample
// counts); the options it cannot change are shown and written back as they are.
class PreferencesRendering : public QWidget
{
    Q_OBJECT

public:
    explicit PreferencesRendering(QWidget *parent = nullptr);
    ~PreferencesRendering() override;

    // Calls every rendering setter of the application, each storing its option.
    void apply();

private:
    void fillAnisotropicLevels(float maximum, int level);
    void fillSamples(bool blit, int maximum, int samples);

    Ui::PreferencesRendering *mUi;
};

#endif // PREFERENCESRENDERING_H
