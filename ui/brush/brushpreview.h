#ifndef BRUSHPREVIEW_H
#define BRUSHPREVIEW_H

class Brush;
class GraphicsViewport;

// What a brush would put on a shape over the whole picture: a quad at half
// the brush colour's opacity with the brush's texture mapped as a full-picture
// shape maps it, without the brush image. Drawn in picture coordinates into
// the current OpenGL context.
class BrushPreview
{
public:
    // The viewport gives the samples their source and the output size.
    static void draw(const Brush &brush, GraphicsViewport *viewport);
};

#endif // BRUSHPREVIEW_H
