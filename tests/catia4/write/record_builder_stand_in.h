// A recording stand-in of the record builders that the element creators
// call: the test executable is linked with each builder wrapped by name
// (see tests/CMakeLists.txt), so that every call passes through here first.
// While recording, each call is kept with the numbers it was handed; while
// standing in as well, the builder itself is not run and the call is
// answered with status 0 and the next made-up element number, so that a
// creator can be driven without a model on the streams. Otherwise the call
// goes straight on to the builder.
//
// The face boundary step of the face writer is watched the same way (it is
// always run): its call records the face display switches that the face
// encoders read at that moment.
#pragma once

#include <string>
#include <vector>

struct Builder_call {
    std::string builder;
    std::vector<int> ints;        // the counts, flags and codes, in argument order
    std::vector<double> values;   // the coordinates and knots, in argument order
};

struct Record_builder_stand_in {
    bool recording = false;
    bool standing_in = false;
    int next_element = 0;
    std::vector<Builder_call> calls;
};
extern Record_builder_stand_in record_builder_stand_in;

// Records (and, with stand_in, stands in) for its lifetime; the record is
// cleared on both ends, so no test sees another's calls.
class Recording_builders {
public:
    explicit Recording_builders(bool stand_in);
    ~Recording_builders();
    Recording_builders(const Recording_builders &) = delete;
    Recording_builders &operator=(const Recording_builders &) = delete;
    const std::vector<Builder_call> &calls() const { return record_builder_stand_in.calls; }
    // The calls of one builder, in order.
    std::vector<Builder_call> of(const std::string &builder) const;
};
