#version 120

// Combines the picture composed so far (Tex0) with a layer's image (Tex1)
// under the layer's mask (Tex2), in one of 25 blend modes. The mode is the
// uniform Mode, or fixed when BLEND_MODE is defined ahead of this text: the
// compiler then keeps only that mode's formula. With FULL_MASK defined the
// mask is taken as opaque white everywhere and Tex2 is not read.
//
// With SECOND_MODE defined too, a second layer follows in the same pass: its
// image on Tex3 at the coordinates of unit 1, its mask on Tex4 (not read with
// SECOND_FULL_MASK), its opacity SecondOpacity. The picture between the two
// is rounded to 8 bits as the framebuffer between two passes would store it,
// so the pair gives what the two passes give.
uniform sampler2D Tex0;
uniform sampler2D Tex1;
uniform sampler2D Tex2;
#ifdef BLEND_MODE
const int Mode = BLEND_MODE;
#else
uniform int Mode;
#endif
uniform float Opacity;
#ifdef SECOND_MODE
uniform sampler2D Tex3;
uniform sampler2D Tex4;
uniform float SecondOpacity;
#endif

// 1 where the condition holds, per channel: GLSL 1.20 has no mix with booleans.
vec3 below(vec3 value, float edge)
{
    return vec3(lessThan(value, vec3(edge)));
}

vec3 equalTo(vec3 value, float constant)
{
    return vec3(equal(value, vec3(constant)));
}

// x / y with y = 0 kept finite; those channels take another value anyway.
vec3 safeDivide(vec3 x, vec3 y)
{
    return x / max(y, vec3(1.0e-6));
}

vec3 colourDodge(vec3 b, vec3 s)
{
    return mix(min(safeDivide(b, 1.0 - s), 1.0), s, equalTo(s, 1.0));
}

vec3 colourBurn(vec3 b, vec3 s)
{
    return mix(max(1.0 - safeDivide(1.0 - b, s), 0.0), s, equalTo(s, 0.0));
}

vec3 vividLight(vec3 b, vec3 s)
{
    return mix(colourDodge(b, 2.0 * (s - 0.5)), colourBurn(b, 2.0 * s), below(s, 0.5));
}

vec3 overlay(vec3 b, vec3 s)
{
    return mix(1.0 - 2.0 * (1.0 - b) * (1.0 - s), 2.0 * b * s, below(b, 0.5));
}

vec3 reflect(vec3 b, vec3 s)
{
    return mix(min(safeDivide(b * b, 1.0 - s), 1.0), s, equalTo(s, 1.0));
}

// The colour of modes 1 to 24: b is the base, s the blend colour.
vec3 blend(int mode, vec3 b, vec3 s)
{
    if (mode == 1) return s;
    if (mode == 2) return max(b, s);
    if (mode == 3) return min(b, s);
    if (mode == 4) return b * s;
    if (mode == 5) return (b + s) / 2.0;
    if (mode == 6 || mode == 17) return min(b + s, 1.0);
    if (mode == 7) return max(b + s - 1.0, 0.0);
    if (mode == 8) return abs(b - s);
    if (mode == 9) return 1.0 - abs(1.0 - b - s);
    if (mode == 10) return b + s - 2.0 * b * s;
    if (mode == 11) return 1.0 - (1.0 - b) * (1.0 - s);
    if (mode == 12) return overlay(b, s);
    if (mode == 13) return mix(sqrt(b) * (2.0 * s - 1.0) + 2.0 * b * (1.0 - s),
                               2.0 * b * s + b * b * (1.0 - 2.0 * s), below(s, 0.5));
    if (mode == 14) return overlay(s, b);
    if (mode == 15) return colourDodge(b, s);
    if (mode == 16) return colourBurn(b, s);
    if (mode == 18) return mix(min(b + 2.0 * (s - 0.5), 1.0), max(b + 2.0 * s - 1.0, 0.0), below(s, 0.5));
    if (mode == 19) return vividLight(b, s);
    if (mode == 20) return mix(max(b, 2.0 * (s - 0.5)), min(b, 2.0 * s), below(s, 0.5));
    if (mode == 21) return 1.0 - below(vividLight(b, s), 0.5);
    if (mode == 22) return reflect(b, s);
    if (mode == 23) return reflect(s, b);
    return min(b, s) - max(b, s) + 1.0;
}

// The picture so far (src0) with a layer's texel (src1) under its mask.
// Where the layer or its mask is transparent, or at opacity 0, k is 0 and
// the picture so far passes unchanged: x * 1 + y * 0 is x for finite y.
vec4 composed(int mode, vec4 src0, vec4 src1, vec4 mask, float opacity)
{
    if (mode == 0) {
        float k = src1.a * opacity * mask.a;
        return src0 * (1.0 - k) + (src1 * mask) * k;
    }
    float k = src1.a == 0.0 ? 0.0 : opacity * mask.a;
    return src0 * (1.0 - k) + vec4(blend(mode, src0.rgb * mask.rgb, src1.rgb * mask.rgb), src0.a + src1.a) * k;
}

void main()
{
#ifdef FULL_MASK
    const vec4 mask = vec4(1.0);
#else
    vec4 mask = texture2D(Tex2, gl_TexCoord[0].st);
#endif
    vec4 picture = composed(Mode, texture2D(Tex0, gl_TexCoord[1].st), texture2D(Tex1, gl_TexCoord[0].st), mask,
                            Opacity);
#ifdef SECOND_MODE
#ifdef SECOND_FULL_MASK
    const vec4 secondMask = vec4(1.0);
#else
    vec4 secondMask = texture2D(Tex4, gl_TexCoord[2].st);
#endif
    picture = floor(clamp(picture, 0.0, 1.0) * 255.0 + 0.5) / 255.0;
    picture = composed(SECOND_MODE, picture, texture2D(Tex3, gl_TexCoord[2].st), secondMask, SecondOpacity);
#endif
    gl_FragColor = picture;
}
