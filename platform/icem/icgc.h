// Small value classes of the ICEM Surf database layer: texts, growable
// arrays, material colours and the display attributes (shading material) that
// the writer maps into display parameters and the reader maps back out.
// Nothing here touches a database; dbasis.h holds the database itself.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// ---- texts and arrays ----------------------------------------------------------

// A text owned by value.
class IcString {
public:
    IcString() = default;
    IcString(const char *text) : text_(text ? text : "") {}
    IcString(const std::string &text) : text_(text) {}
    const char *as_const_c_string() const { return text_.c_str(); }
    size_t length() const { return text_.size(); }
    bool operator==(const IcString &other) const { return text_ == other.text_; }
    const std::string &str() const { return text_; }

private:
    std::string text_;
};

// A growable array. Queries of the database append to the array they are
// given and return how many entries they appended.
template <class T>
class IcArray {
public:
    int get_size() const { return static_cast<int>(items_.size()); }
    // Resizes; new entries are value-initialised (null for pointers).
    void set_size(int n) { items_.resize(n > 0 ? static_cast<size_t>(n) : 0); }
    void append(const T &item) { items_.push_back(item); }
    void clear() { items_.clear(); }
    T &operator[](int i) { return items_.at(static_cast<size_t>(i)); }
    const T &operator[](int i) const { return items_.at(static_cast<size_t>(i)); }

private:
    std::vector<T> items_;
};

// ---- materials (icemicgc) ------------------------------------------------------

// One colour: red, green, blue in 0..1 and a fourth value (alpha, or the
// colour's coefficient as the database reports it).
class IcGcRGBAColor {
public:
    IcGcRGBAColor(double r = 0.0, double g = 0.0, double b = 0.0, double a = 1.0) : rgba_{r, g, b, a} {}
    double get_red() const { return rgba_[0]; }
    double get_green() const { return rgba_[1]; }
    double get_blue() const { return rgba_[2]; }
    double get_alpha() const { return rgba_[3]; }
    const double *get_rgba() const { return rgba_; }

private:
    double rgba_[4];
};

// The scalar properties every material has.
class IcGcMaterial {
public:
    void set_shininess(double v) { shininess_ = v; }
    void set_transparency(double v) { transparency_ = v; }
    void set_bump_intensity(double v) { bump_intensity_ = v; }
    void set_bump_softness(double v) { bump_softness_ = v; }
    void set_reflection(double v) { reflection_ = v; }
    void set_refraction(double v) { refraction_ = v; }
    double get_shininess() const { return shininess_; }
    double get_transparency() const { return transparency_; }
    double get_bump_intensity() const { return bump_intensity_; }
    double get_bump_softness() const { return bump_softness_; }
    double get_reflection() const { return reflection_; }
    double get_refraction() const { return refraction_; }

private:
    double shininess_ = 0.0, transparency_ = 0.0, bump_intensity_ = 0.0, bump_softness_ = 0.0;
    double reflection_ = 0.0, refraction_ = 1.0;
};

// A material with its four lighting colours. A new material has a grey
// ambient and diffuse colour, a white specular highlight and no emissive
// light.
class IcGcRGBAMaterial : public IcGcMaterial {
public:
    void set_diffuse_color(const IcGcRGBAColor &c) { diffuse_ = c; }
    void set_ambient_color(const IcGcRGBAColor &c) { ambient_ = c; }
    void set_specular_color(const IcGcRGBAColor &c) { specular_ = c; }
    void set_emissive_color(const IcGcRGBAColor &c) { emissive_ = c; }
    const IcGcRGBAColor &get_diffuse_color() const { return diffuse_; }
    const IcGcRGBAColor &get_ambient_color() const { return ambient_; }
    const IcGcRGBAColor &get_specular_color() const { return specular_; }
    const IcGcRGBAColor &get_emissive_color() const { return emissive_; }

private:
    IcGcRGBAColor diffuse_{0.8, 0.8, 0.8, 1.0}, ambient_{0.2, 0.2, 0.2, 1.0};
    IcGcRGBAColor specular_{1.0, 1.0, 1.0, 1.0}, emissive_{0.0, 0.0, 0.0, 1.0};
};

// ---- display attributes (icemicda) ---------------------------------------------

// The shading of a display attribute: which material of the active material
// table (numbered from 1) the entity is shaded with; -1 none.
class IcDaGaShadingPrimitive {
public:
    void set_material(int number) { material_ = number; }
    int get_material() const { return material_; }

private:
    int material_ = -1;
};

// Display attribute of anything drawn as a surface.
class IcDaGaSurfaceAttrib {
public:
    IcDaGaShadingPrimitive &get_shading() { return shading_; }
    const IcDaGaShadingPrimitive &get_shading() const { return shading_; }

private:
    IcDaGaShadingPrimitive shading_;
};

class IcDaGaSplineSurfaceAttrib : public IcDaGaSurfaceAttrib {};
class IcDaGaFaceAttrib : public IcDaGaSurfaceAttrib {};
class IcDaGaShellAttrib : public IcDaGaSurfaceAttrib {};
class IcDaGaScanAttrib : public IcDaGaSurfaceAttrib {};

// The display attributes of a group; only its surface attribute is used.
class IcDaGaSet {
public:
    IcDaGaSplineSurfaceAttrib *get_surface_attrib() { return &surface_; }
    const IcDaGaSplineSurfaceAttrib *get_surface_attrib() const { return &surface_; }

private:
    IcDaGaSplineSurfaceAttrib surface_;
};
