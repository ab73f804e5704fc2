#version 120

// One full-picture quad: the position through the fixed-function matrices,
// the layer's texture coordinates on unchanged, and the composite's own
// coordinates taken from the unit-square position (the composite always
// fills its framebuffer, the layer image may sit in a texture's corner).
void main()
{
    gl_Position = ftransform();
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_TexCoord[1] = vec4(gl_Vertex.x, 1.0 - gl_Vertex.y, 0.0, 1.0);
    gl_TexCoord[2] = gl_MultiTexCoord1;
}
