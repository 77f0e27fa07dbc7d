#include "data/scalar_type.h"

namespace vardel {
namespace {

struct TypeRow {
    ScalarType type;
    const char* name;
    size_t size;
};

constexpr TypeRow kTypes[] = {
    {ScalarType::Int8, "int8", 1},       {ScalarType::Int16, "int16", 2},     {ScalarType::Int32, "int32", 4},
    {ScalarType::Int64, "int64", 8},     {ScalarType::UInt8, "uint8", 1},     {ScalarType::UInt16, "uint16", 2},
    {ScalarType::UInt32, "uint32", 4},   {ScalarType::UInt64, "uint64", 8},   {ScalarType::Float16, "float16", 2},
    {ScalarType::Float32, "float32", 4}, {ScalarType::Float64, "float64", 8},
};

const TypeRow& row(ScalarType type) { return kTypes[static_cast<size_t>(type)]; }

}  // namespace

size_t scalarTypeSize(ScalarType type) { return row(type).size; }
const char* scalarTypeName(ScalarType type) { return row(type).name; }

std::optional<ScalarType> scalarTypeFromName(std::string_view name) {
    for (const TypeRow& r : kTypes)
        if (name == r.name) return r.type;
    return std::nullopt;
}

float scalarAsFloat(const uint8_t* data, ScalarType type, size_t index) {
    const uint8_t* p = data + index * scalarTypeSize(type);
    switch (type) {
        case ScalarType::Int8: return static_cast<float>(loadLittle<int8_t>(p));
        case ScalarType::Int16: return static_cast<float>(loadLittle<int16_t>(p));
        case ScalarType::Int32: return static_cast<float>(loadLittle<int32_t>(p));
        case ScalarType::Int64: return static_cast<float>(loadLittle<int64_t>(p));
        case ScalarType::UInt8: return static_cast<float>(loadLittle<uint8_t>(p));
        case ScalarType::UInt16: return static_cast<float>(loadLittle<uint16_t>(p));
        case ScalarType::UInt32: return static_cast<float>(loadLittle<uint32_t>(p));
        case ScalarType::UInt64: return static_cast<float>(loadLittle<uint64_t>(p));
        case ScalarType::Float16: return halfToFloat(loadLittle<uint16_t>(p));
        case ScalarType::Float32: return loadLittle<float>(p);
        case ScalarType::Float64: return static_cast<float>(loadLittle<double>(p));
    }
    return 0.0f;
}

}  // namespace vardel
