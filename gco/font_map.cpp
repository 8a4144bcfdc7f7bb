// The font character map: for each source-system font (by system code and
// font number or name) the GCO character code of every source byte value, and
// map_font_chars, which applies it to the bytes of a source text.
#include "gco/gco.h"

#include <cstdlib>
#include <cstring>

namespace {

// One font of the map. The mapping is written as blank-separated items:
// "a-b" maps each byte of the range to itself, "a" one byte to itself,
// "a>c" byte a to code c, "a-b>c" every byte of the range to c,
// "a-b>c-d" the range onto the range; "T" applies the tail shared by the
// system 6 fonts. Later items override earlier ones; bytes never named map to 0.
struct Font_entry_source {
    int system;
    int font_number;
    const char *name;
    const char *mapping;
};

#define TAIL_T "T"
#define DSIS_LOWER                                                                                      \
    "97>157 98>150 99>152 100>156 101>153 102>159 103>154 104>163 105>162 106>160 107>155 108>169 " \
    "109>167 110>151 111>153 112>170 113>146 114>161 115>168 116>158"
#define DSUS_MAP "32-93 95-125 126>142 " TAIL_T
#define SYSTEM6_COMMON "32-90 92 95-125 126>142 " TAIL_T
#define CS_MAP                                                                                         \
    "32-35 37-94 96-126 36>131 95>130 128>139 129>150 131>132 132-149>151-168 150>137 151>133 "     \
    "152>131 153>130 155>169 156>170 157>135"
#define STICK_MAP "32-63 65-126 130 64>132"

const char *const tail_t =
    "164>166 203>124 213>128 229>126 235>135 239>130 240>132 242>137 243>139 245>131 247>134 "
    "248>138 249>140 252>133 253>136 254>141";

const Font_entry_source font_sources[] = {
    {4, 1, "STANDARD", "32-38 40-63 65-126 130 39>96 64>132"},
    {4, 2, "LEROY", "32-38 40-63 65-126 130 39>96 64>132"},
    {4, 3, "STICK", STICK_MAP},
    {4, 4, "MICROFILM", STICK_MAP},
    {4, 5, "LIGHTGOTH", STICK_MAP},
    {4, 6, "NEWSGOTHIC", STICK_MAP},
    {4, 7, "CENTURY", STICK_MAP},
    {4, 8, "CLEARFACE", STICK_MAP},
    {4, 9, "FCS",
     "32 34 36 39-41 43-62 65-67 91-126 33>146 35>169 37>143 38>144 42>139 63>164 64>132 68>131 "
     "69>162 70>152 72>159 75>151 76>155 77>167 78>161 79>153 80>170 81>160 82>163 83>168 84>158 "
     "85>156 86>157 87>133 88>150 89>154 90>137"},
    {4, 10, "GREEK", "82>136"},
    {4, 10, "BSH_GREEK",
     "60-62 40>95 46>126 47>126 51>43 59>42 63>95 66>47 69>94 70>91 71>93 80>125 81>123 82>136 "
     "84>131 87>119 89>38 97>91 102>91 103>93 112>125 113>123 114>136 121>38"},
    {4, 17, "DIN",
     "32-34 37-41 43-63 65-90 95 97-122 130 192-255 35>32 36>32 42>32 64>132 91>196 92>214 93>197 "
     "94>220 96>201 123>228 124>246 125>229 126>252"},
    {6, 0, "DSUS", DSUS_MAP},
    {6, 0, "DSIS",
     "32-90 92 95-96 123-125 93>173 " DSIS_LOWER " 118>166 119>164 120>143 121>175 122>174 126>142 " TAIL_T},
    {6, 0, "DSFT",
     "32-66 68-90 92 95-96 123-125 67>178 " DSIS_LOWER
     " 117>143 118>144 119>164 120>143 121>175 122>174 126>142 " TAIL_T " 164>0"},
    {6, 0, "DSES",
     "32 36 46 95 53>153 63>161 67-75>178-186 76>158 77>145 97>157 98>150 99>152 100>156 101>176 "
     "102>159 103>154 104>163 105>162 106>160 107>155 108>169 109>167 110>151 111>153 112>170 "
     "113>146 114>177 115>168 116>158 118>162 119>164 121>175 " TAIL_T " 164>0"},
    {6, 0, "DSUK",
     "32-126 128>67 129>117 130>101 131-134>97 135>99 136-138>101 139-141>105 142>65 143>65 144>69 "
     "147-150>79 151>117 152>121 153>111 154>85 155>131 156>35 157>131 158>120 177>134 189>128 "
     "193>138 195>133 241>132 248>130 251>49 252>51 253>50"},
    {6, 0, "DSSD",
     "32 34-90 95 97-122 124 33>111 92>69 96>101 123>97 125>97 126>142 " TAIL_T " 164>0 213>111 229>117"},
    {6, 0, "DSDT", SYSTEM6_COMMON},
    {6, 0, "DSFC", SYSTEM6_COMMON},
    {6, 0, "DSHB", SYSTEM6_COMMON},
    {6, 0, "DSIT", SYSTEM6_COMMON},
    {6, 0, "DSJP", SYSTEM6_COMMON},
    {6, 0, "I850", SYSTEM6_COMMON},
    {6, 0, "ISO1", SYSTEM6_COMMON},
    {6, 0, "ISO2", SYSTEM6_COMMON},
    {6, 0, "ISO5", SYSTEM6_COMMON},
    {6, 0, "S932", SYSTEM6_COMMON},
    {6, 0, "$$OLD", DSUS_MAP},
    {44, 1, "PDGS1", "32-63 65-126 64>132"},
    {35, 0, "CS0B", CS_MAP},
    {35, 0, "CS01", CS_MAP},
    {35, 0, "CS02", CS_MAP},
    {35, 0, "CS03", CS_MAP},
    {35, 0, "CS04", CS_MAP},
    {35, 0, "CS05", CS_MAP},
    {35, 0, "CS06", CS_MAP},
    {35, 0, "CSV1", CS_MAP},
    {35, 0, "CSV2", CS_MAP},
    {35, 0, "CSR0", CS_MAP},
    {35, 0, "CSR1", CS_MAP},
    {35, 0, "CSR2", CS_MAP},
    {35, 0, "CSR3", CS_MAP},
    {-1, -1, "LAST", "32-63 65-126 64>132"},   // end of the map
};

constexpr int font_count = sizeof font_sources / sizeof font_sources[0];

// Reads a number at *p (advancing it); -1 when there is none.
int read_number(const char **p)
{
    if (**p < '0' || **p > '9') return -1;
    int v = 0;
    while (**p >= '0' && **p <= '9') v = v * 10 + (*(*p)++ - '0');
    return v;
}

void apply_mapping(int codes[256], const char *mapping)
{
    for (const char *p = mapping; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        if (*p == 'T') {
            apply_mapping(codes, tail_t);
            ++p;
            continue;
        }
        int a = read_number(&p);
        int b = a;
        if (*p == '-') {
            ++p;
            b = read_number(&p);
        }
        if (*p != '>') {
            for (int k = a; k <= b; ++k) codes[k] = k;
            continue;
        }
        ++p;
        int c = read_number(&p);
        int d = c;
        if (*p == '-') {
            ++p;
            d = read_number(&p);
        }
        for (int k = a; k <= b; ++k) codes[k] = (d > c) ? c + (k - a) : c;
    }
}

Font_entry *build_font_map()
{
    static Font_entry entries[font_count];
    for (int i = 0; i < font_count; ++i) {
        Font_entry &e = entries[i];
        e.system = font_sources[i].system;
        e.font_number = font_sources[i].font_number;
        std::strncpy(e.name, font_sources[i].name, sizeof e.name - 1);
        apply_mapping(e.codes, font_sources[i].mapping);
    }
    return entries;
}

// The map is expanded from its compact form once, on first use.
const Font_entry *font_map()
{
    static const Font_entry *const entries = build_font_map();
    return entries;
}

}  // namespace

const Font_entry *font_map_table(void) { return font_map(); }

int map_font_chars(int system, const char *bytes, int count, int font_number, const char *font_name, int *codes)
{
    if (count < 0 || (count > 0 && (!bytes || !codes))) return -1;
    for (int k = 0; k < count; ++k) codes[k] = static_cast<unsigned char>(bytes[k]);
    const Font_entry *map = font_map();
    if (map[0].font_number == -1) return -1;
    // Every entry before the end entry is a candidate; the first match wins.
    for (int i = 0; map[i].font_number != -1; ++i) {
        const Font_entry &e = map[i];
        bool match = e.system == system &&
                     ((font_number < 1 && font_name && std::strcmp(e.name, font_name) == 0) ||
                      (font_number >= 1 && font_number == e.font_number));
        if (!match) continue;
        for (int k = 0; k < count; ++k) codes[k] = e.codes[static_cast<unsigned char>(bytes[k])];
        return 0;
    }
    return -1;
}
