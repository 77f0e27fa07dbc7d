#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "data/tractogram.h"
#include "io/text_reader.h"

namespace vardel::test {

// Bytes of a binary file under construction, in either byte order.
struct Bytes {
    std::string data;
    bool bigEndian = false;

    template <typename T>
    void put(T v) {
        char raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof v);
        if (bigEndian)
            for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
        data.append(raw, sizeof raw);
    }
    template <typename T>
    void set(size_t offset, T v) {
        Bytes b{{}, bigEndian};
        b.put(v);
        data.replace(offset, sizeof(T), b.data);
    }
};

// A tractogram that stands for "left untouched" in refusal tests.
inline Tractogram untouchedMarker() {
    Tractogram t;
    t.positions = {42, 42, 42};
    t.offsets = {0, 1};
    return t;
}

// A refused read names the file, says `says`, and leaves `out` untouched.
inline void expectRefused(const Outcome& o, const std::string& path, const std::string& says, const Tractogram& out) {
    EXPECT_FALSE(o.ok());
    EXPECT_NE(o.message.find(quotedPath(path)), std::string::npos) << o.message;
    EXPECT_NE(o.message.find(says), std::string::npos) << o.message;
    EXPECT_EQ(out.positions, untouchedMarker().positions);
    EXPECT_EQ(out.offsets, untouchedMarker().offsets);
}

inline std::vector<float> valuesOf(const NamedArray& a) {
    std::vector<float> out;
    for (size_t r = 0; r < a.rows(); ++r)
        for (int c = 0; c < a.components; ++c) out.push_back(a.value(r, c));
    return out;
}

}  // namespace vardel::test
