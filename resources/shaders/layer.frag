#version 120

// Combines the picture composed so far (Tex0) with a layer's image (Tex1)
// under the layer's mask (Tex2), in one of 25 blend modes.
uniform sampler2D Tex0;
uniform sampler2D Tex1;
uniform sampler2D Tex2;
uniform int Mode;
uniform float Opacity;

float colourDodge(float b, float s)
{
    return s == 1.0 ? s : min(b / (1.0 - s), 1.0);
}

float colourBurn(float b, float s)
{
    return s == 0.0 ? s : max(1.0 - (1.0 - b) / s, 0.0);
}

float vividLight(float b, float s)
{
    return s < 0.5 ? colourBurn(b, 2.0 * s) : colourDodge(b, 2.0 * (s - 0.5));
}

float overlay(float b, float s)
{
    return b < 0.5 ? 2.0 * b * s : 1.0 - 2.0 * (1.0 - b) * (1.0 - s);
}

float reflect(float b, float s)
{
    return s == 1.0 ? s : min(b * b / (1.0 - s), 1.0);
}

// One colour channel of modes 1 to 24: b is the base, s the blend colour.
float blendChannel(float b, float s)
{
    if (Mode == 1) return s;
    if (Mode == 2) return max(b, s);
    if (Mode == 3) return min(b, s);
    if (Mode == 4) return b * s;
    if (Mode == 5) return (b + s) / 2.0;
    if (Mode == 6 || Mode == 17) return min(b + s, 1.0);
    if (Mode == 7) return max(b + s - 1.0, 0.0);
    if (Mode == 8) return abs(b - s);
    if (Mode == 9) return 1.0 - abs(1.0 - b - s);
    if (Mode == 10) return b + s - 2.0 * b * s;
    if (Mode == 11) return 1.0 - (1.0 - b) * (1.0 - s);
    if (Mode == 12) return overlay(b, s);
    if (Mode == 13) return s < 0.5 ? 2.0 * b * s + b * b * (1.0 - 2.0 * s)
                                   : sqrt(b) * (2.0 * s - 1.0) + 2.0 * b * (1.0 - s);
    if (Mode == 14) return overlay(s, b);
    if (Mode == 15) return colourDodge(b, s);
    if (Mode == 16) return colourBurn(b, s);
    if (Mode == 18) return s < 0.5 ? max(b + 2.0 * s - 1.0, 0.0) : min(b + 2.0 * (s - 0.5), 1.0);
    if (Mode == 19) return vividLight(b, s);
    if (Mode == 20) return s < 0.5 ? min(b, 2.0 * s) : max(b, 2.0 * (s - 0.5));
    if (Mode == 21) return vividLight(b, s) < 0.5 ? 0.0 : 1.0;
    if (Mode == 22) return reflect(b, s);
    if (Mode == 23) return reflect(s, b);
    return min(b, s) - max(b, s) + 1.0;
}

void main()
{
    vec4 src0 = texture2D(Tex0, gl_TexCoord[1].st);
    vec4 src1 = texture2D(Tex1, gl_TexCoord[0].st);
    vec4 mask = texture2D(Tex2, gl_TexCoord[0].st);

    if (src1.a == 0.0 || mask.a == 0.0 || Opacity == 0.0) {
        gl_FragColor = src0;
    } else if (Mode == 0) {
        float k = src1.a * Opacity * mask.a;
        gl_FragColor = src0 * (1.0 - k) + (src1 * mask) * k;
    } else {
        vec3 b = src0.rgb * mask.rgb;
        vec3 s = src1.rgb * mask.rgb;
        vec3 rgbd = vec3(blendChannel(b.r, s.r), blendChannel(b.g, s.g), blendChannel(b.b, s.b));
        float k = Opacity * mask.a;
        gl_FragColor = src0 * (1.0 - k) + vec4(rgbd, src0.a + src1.a) * k;
    }
}
