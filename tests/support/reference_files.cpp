// ICEM reference files written from the grammar (see reference_files.h).
#include "tests/support/reference_files.h"

#include <cstdio>

// The path goes between the quotes as it stands, with no escaping, so a quote inside it would end
// the string early. A given matrix must hold 12 values; they are written in array order.
std::string reference_block(const std::string &path, const double *matrix12, const char *parent)
{
    std::string text = "Reference { FilePath { \"" + path + "\" }";
    if (matrix12) {
        text += " Transformation { Matrix {";
        // 17 significant digits bring a double back exactly when read. The longest finite number,
        // with its space, sign, point and exponent, takes 25 characters, so 40 leaves room.
        char number[40];
        for (int k = 0; k < 12; ++k) {
            std::snprintf(number, sizeof number, " %.17g", matrix12[k]);
            text += number;
        }
        text += " } }";
    }
    if (parent) text += std::string(" ParentNode { \"") + parent + "\" }";
    return text + " }\n";
}

std::string node_block(const std::string &name, const char *parent)
{
    std::string text = "Node { NodeName { \"" + name + "\" }";
    if (parent) text += std::string(" ParentNode { \"") + parent + "\" }";
    return text + " NodeOpen { { } } }\n";
}

std::string assembly_reference_file()
{
    // The fourth number of each matrix row is the offset: 10, 20, 30. The second Reference names
    // Axle before the Node that defines it.
    return "Import { FileList { \"C:\\lib\\mat.icem\" } }\n"
           "Reference {\n"
           "  FilePath { \"C:\\parts\\wheel.CATPart\" }\n"
           "  Transformation { Matrix { 1 0 0 10 0 1 0 20 0 0 1 30 } }\n"
           "}\n"
           "Reference\n"
           "{ FilePath { \"C:\\parts\\wheel.CATPart\" } ParentNode { \"Axle\" } }\n"
           "Node { NodeName { \"Axle\" } NodeOpen { { } } }\n";
}

std::vector<Reference_fixture> reference_file_fixtures()
{
    // A quarter turn about z with an offset, by rows: the point (1, 0, 0) goes to (5, 7, 7).
    const double placed[12] = {0, -1, 0, 5, 1, 0, 0, 6, 0, 0, 1, 7};
    std::vector<Reference_fixture> fixtures;
    fixtures.push_back({"assembly", assembly_reference_file()});
    // Children come before their parents here: a.prt names Sub, Sub names Top, and Top is written
    // after both.
    fixtures.push_back({"nested_nodes", reference_block("/parts/a.prt", placed, "Sub") + node_block("Sub", "Top") +
                                            node_block("Top") + reference_block("/parts/b.igs", nullptr, "Top")});
    fixtures.push_back({"variants", assembly_reference_file() +
                                        "Variant { Name { \"Open\" } Items { { \"x\" } { \"y\" } } }\n"
                                        "CurrentVariant { { } }\n" +
                                        reference_block("C:\\parts\\hub.prt")});
    // The tokens are spread over lines, with tabs, a blank line and one carriage return among the
    // matrix rows.
    fixtures.push_back({"split_lines", "Reference\n\n{\n\tFilePath\n{\n\"a.prt\"\n}\nTransformation\n{\nMatrix\n{\n"
                                       "1 0 0 5\n0 1 0 6\r\n0 0 1 7\n}\n}\nParentNode\n{\n\"Top\"\n}\n}\n"});
    fixtures.push_back({"long_line", reference_block("C:\\" + std::string(1500, 'f') + "\\gear.prt", placed)});
    // A is its own parent, B and C are each other's, and p-8 names no Node of this file. A reader
    // that follows parents without a stop would loop forever.
    fixtures.push_back({"cycles", node_block("A", "A") + node_block("B", "C") + node_block("C", "B") +
                                      reference_block("p.prt") + reference_block("p.prt", nullptr, "p-8")});
    // Each block breaks differently: no braces, a word before the path, a matrix with a letter and
    // four entries, one of 14 numbers, an unknown keyword, and an end inside an open block.
    fixtures.push_back({"damaged", "Import FileList\nReference { FilePath { word \"a.prt\" } }\n"
                                   "Reference { FilePath { \"b.prt\" } Transformation { Matrix { 1 0 x 4 } } }\n"
                                   "Reference { FilePath { \"c.prt\" } Transformation { Matrix { 1 0 0 1 0 1 0 2 0 0 1 "
                                   "3 4 5 } } }\nGarbage { \"x\" }\nReference { FilePath { \"d.prt\""});
    return fixtures;
}

// parts must not be 0 when there are references, since the part number is k % parts.
std::string large_reference_file(int references, int parts, int nodes)
{
    std::string text = "Import { FileList { \"/lib/materials.icem\" } }\n";
    text.reserve(static_cast<size_t>(references) * 160 + static_cast<size_t>(nodes) * 80);
    for (int k = 0; k < nodes; ++k) {
        const std::string parent = "node" + std::to_string(k - 1);
        // Nodes 0, 10, 20 and so on have no parent; node 17 hangs under 16, and so on up to 10.
        text += node_block("node" + std::to_string(k), k % 10 ? parent.c_str() : nullptr);
    }
    for (int k = 0; k < references; ++k) {
        const double placed[12] = {1, 0, 0, k * 1.5, 0, 1, 0, k * 0.5, 0, 0, 1, -k * 0.25};
        // The test on nodes keeps the remainder from dividing by zero; without nodes the
        // references get no parent.
        const std::string parent = "node" + std::to_string(nodes > 0 ? k % nodes : 0);
        text += reference_block("/parts/folder" + std::to_string(k % 7) + "/part" + std::to_string(k % parts) + ".prt",
                                placed, nodes > 0 ? parent.c_str() : nullptr);
    }
    return text;
}
