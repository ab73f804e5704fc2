#ifndef LAYER_H
#define LAYER_H

#include "picture/layers/layerbase.h"
#include "picture/layers/layercrossfade.h"
#include "picture/layers/layermode.h"
#include "picture/render/blendshader.h"

#include <QByteArray>
#include <QList>
#include <QOpenGLShaderProgram>
#include <QScopedPointer>
#include <QSharedPointer>
#include <QVariantList>
#include <QVector>
#include <QWeakPointer>

#include <functional>

class QDataStream;
class QOpenGLFramebufferObject;

class QSettings;
class ToolPolygon;

// One node of the picture's layer tree: a layer of shapes with a parent, child
// layers, a mask (a plain layer of its own shapes), a blend mode, an opacity
// scaled by a factor, an enabled flag, a crossfade between its children, and
// control values addressed by path.
class Layer : public LayerBase
{
    Q_OBJECT

public:
    ~Layer() override;

    // The per-tick pass over this layer and its subtree; needs the output
    // window's context current.
    void update(GraphicsViewport *viewport, qint64 time) override;
    // A layer with a parent and children composes the children it shows
    // (their modes, masks, opacities and opacity scales) into its group
    // image, multiplied by its own shapes' image where it has one. The group
    // image is then the layer's image.
    virtual void updateGroupBuffer(GraphicsViewport *viewport, qint64 time);
    LayerBuffer *buffer() override;
    // The composite, with the output's context current and the unit-square
    // projection. On the root: every enabled top-level layer, back to front,
    // each blending *source into *target, which then change places; the
    // picture ends in *source. On any other layer: blends *source with the
    // layer's image under its mask into the bound *target through the blend
    // shader, and says whether it wrote the target (a layer without an image
    // or a usable program writes nothing). A texture `below`, when given, is
    // read in place of *source's until a layer wrote: a single texel of the
    // background spares clearing *source to it.
    virtual bool render(GraphicsViewport *viewport, qint64 time, QOpenGLFramebufferObject **source,
                        QOpenGLFramebufferObject **target, GLuint below = 0);

    // Appends what composing the enabled ones of these layers reads (modes,
    // opacities, images and masks), to tell whether a composite would change.
    static void addCompositeSignature(QVector<quint64> &signature, const QList<QSharedPointer<Layer>> &layers);

    // The live children, back-most (highest index) first.
    QList<QSharedPointer<Layer>> childLayers() const;
    // The enabled children that reach the picture, back-most first: during a
    // crossfade only the two fading children, else every enabled one.
    QList<QSharedPointer<Layer>> shownChildren() const;
    // Depth-first, pre-order searches below this layer; null when none matches.
    QSharedPointer<InterfaceLayer> findChildLayer(const QString &name) const;
    QSharedPointer<InterfaceLayer> findLayer(const QUuid &uuid) const;
    // Its own shapes, its mask's and its children's.
    bool awaitsTextures() const override;

    // Applies the control value named "opacity", "opacity-scale" or "enabled".
    void control(const QString &path, const QString &name, const QVariantList &values);
    void updateControlPath();
    QString controlPath() const { return mControlPath; }
    // Called by the layer panel after adding a layer; a layer needs nothing then.
    void initialise() {}

    QSharedPointer<InterfaceLayer> mask() const { return mMask; }
    // Whether the mask is known to be opaque white over the whole picture:
    // the default mask with its one shape as it was made. Composing then
    // leaves the mask's image unread.
    bool maskCoversPicture() const;
    QSharedPointer<InterfaceLayer> parentLayer() const { return mParent; }
    double opacity() const { return mOpacity; }
    double opacityScale() const { return mOpacityScale; }
    double speed() const { return mCrossfade.speed(); }
    const LayerCrossfade &crossfade() const { return mCrossfade; }
    bool isEnabled() const { return mEnabled; }
    int layerIndex() const { return mIndex; }
    LayerMode layerMode() const { return mLayerMode; }

    // The "LAYR" record: values, identity and shapes; not the mask.
    void save(QDataStream *stream);
    void load(QDataStream *stream);
    // The keys of the layer and of its mask; a layer saved before its first
    // update stores the default mask it would get. Pass 0 reads values,
    // identities and makes the mask; any other pass reads the shapes. Missing
    // or non-finite values read as a new layer has them; no OpenGL is needed.
    void saveSettings(QSettings *settings);
    void loadSettings(QSettings *settings, int pass);

public slots:
    void clear(bool recursive) override;
    void updateLayer() { setUpdate(true); }
    void setOpacity(double opacity) { mOpacity = opacity; }
    void setOpacityScale(double scale) { mOpacityScale = scale; }
    void setSpeed(double speed) { mCrossfade.setSpeed(speed); }
    void setLayerMode(LayerMode mode);
    void setEnabled(bool enabled) { mEnabled = enabled; }
    void setLayerIndex(int index) { mIndex = index; }
    // Joins the parent's children through the application's look-up of this
    // layer, so only layers the layer panel holds join a parent.
    void setParentLayer(QSharedPointer<Layer> parent);

private:
    // Blends each layer into *target over *source (over `below` until a
    // layer wrote, when given), back to front, two in one pass where it can;
    // the two change places after every pass that wrote. True when any layer wrote.
    static bool compose(GraphicsViewport *viewport, qint64 time, const QList<QSharedPointer<Layer>> &layers,
                        QOpenGLFramebufferObject **source, QOpenGLFramebufferObject **target, bool resetScale,
                        GLuint below = 0);
    // This layer's image, mask, mode and opacity as the blend takes them;
    // null (input unchanged) for the root or a layer without an image.
    LayerBuffer *blendInput(BlendShader::Input *input);
    // Blends first and then second over source into the bound target in one
    // pass; false, with nothing written, when either has no image or their
    // program can't be built.
    static bool renderPair(GLuint source, Layer *first, Layer *second);
    // The group's pair of framebuffers at the viewport's size; false without one.
    bool prepareGroupFramebuffers(const QSize &size);
    // The program that divides a picture's colours by its alpha; built on first use.
    bool buildUnweightProgram();
    void freeGroupFramebuffers();
    void crossfade(GraphicsViewport *viewport, qint64 time, const QList<QSharedPointer<Layer>> &children);
    // The first layer below this one, depth-first and pre-order, that matches.
    QSharedPointer<InterfaceLayer> findLayerWhere(const std::function<bool(const Layer &)> &matches) const;
    // The mask of a new layer: the whole picture in white.
    void makeDefaultMask();
    LayerBase *maskLayer() const;

    // The opacity and opacity scale of a new layer.
    static constexpr double InitialOpacity = 1.0;

    QSharedPointer<Layer> mParent;
    QList<QWeakPointer<Layer>> mChildren;
    QSharedPointer<InterfaceLayer> mMask;
    // The default mask's shape and its brush record as made.
    QWeakPointer<ToolPolygon> mDefaultMaskShape;
    QByteArray mDefaultMaskBrush;
    bool mInitialised = false;
    int mIndex = -1;
    bool mEnabled = true;
    LayerMode mLayerMode = LayerModeBlend;
    double mOpacity = InitialOpacity;
    double mOpacityScale = InitialOpacity;
    LayerCrossfade mCrossfade;
    QString mControlPath;
    // Where the children of a group are composed, before the group image takes the result.
    QOpenGLFramebufferObject *mGroupSource = nullptr;
    QOpenGLFramebufferObject *mGroupTarget = nullptr;
    QScopedPointer<QOpenGLShaderProgram> mUnweightProgram;
    // What the group image was last composed from; the same again needs no composing.
    QVector<quint64> mGroupSignature;
};

Q_DECLARE_METATYPE(QSharedPointer<Layer>)

#endif // LAYER_H
