// ICEM reference files for the tests, the fuzz seeds and the benchmark,
// written as text from the file's grammar: Reference blocks (FilePath,
// Transformation with its Matrix, ParentNode), Node blocks (NodeName,
// ParentNode, NodeOpen), the Import of a material database and Variant
// blocks.
#pragma once

#include <string>
#include <vector>

// A Reference block on one line; a null parent leaves ParentNode out, a
// null matrix the Transformation.
std::string reference_block(const std::string &path, const double *matrix12 = nullptr, const char *parent = nullptr);
// A Node block on one line; a null parent leaves ParentNode out.
std::string node_block(const std::string &name, const char *parent = nullptr);

// Two Wheel References (the first placed at (10, 20, 30), the second under
// node "Axle"), the Axle Node and an Import of C:\lib\mat.icem.
std::string assembly_reference_file();

struct Reference_fixture {
    std::string name;
    std::string bytes;
};
// The reference files the reader's tests use, each named.
std::vector<Reference_fixture> reference_file_fixtures();

// An assembly of `references` References over `parts` part files, each
// placed under one of `nodes` Nodes, nodes nested ten deep.
std::string large_reference_file(int references, int parts, int nodes);
