#ifndef BLENDMODES_H
#define BLENDMODES_H

#include <QList>
#include <QPair>
#include <QWidget>

#include <qopengl.h>

class QComboBox;
class QFormLayout;
class QSettings;

// A form that shows the OpenGL blending state of the current context as
// named choices (blending on, equations, factors, logic operation), each
// preset from the settings group "BlendModes". It writes nothing back.
class BlendModes : public QWidget
{
    Q_OBJECT

public:
    explicit BlendModes(QWidget *parent = nullptr);

    // Fills the lists and lays out the form; needs a current OpenGL context
    // with OpenGL 1.5 functions, else the form stays empty.
    void buildForm();

private:
    using Choices = QList<QPair<QString, GLenum>>;

    // A row listing the choices, on the queried state, then on the stored index.
    void addChoiceRow(QFormLayout *layout, const QString &label, const Choices &choices, GLint state,
                      QSettings &settings, const char *key);
};

#endif // BLENDMODES_H
