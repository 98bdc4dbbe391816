#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Render/PMeshFile.h"
#include "Render/PPartAnimation.h"

// Writes the bytes of the mesh formats from the same records the readers produce, so a test can
// state a node and read it back; the bytes can then be cut or patched to make corrupt files.
class MeshWriter {
public:
    // A static mesh file: header, the nodes, and the locator block when withLocators is set.
    static std::vector<uint8_t> MeshFile(EPMeshFormat format, const std::vector<SPMeshNode>& nodes,
                                         const std::vector<SPMeshLocator>& locators = {}, bool withLocators = false);
    // An animated mesh file: two header integers and the root node.
    static std::vector<uint8_t> AnimatedFile(const SPMeshNode& root);

    // A part-animation file: the part count, then each part's name, key count and keys (the
    // duration, then the matrix column by column without its last column).
    static std::vector<uint8_t> PartAnimationFile(const std::vector<SPPartAnimationRecord>& parts);

    // The pieces, for hand-made layouts.
    void Int(int32_t value);
    void Float(float value);
    void U16(uint16_t value);
    // A 260-byte name field; a name of 260 characters or more fills it with no terminator.
    void Name(const std::string& name);
    // A 32-bit byte count and the bytes.
    void String(const std::string& text);
    void Vertices(const std::vector<SPVertex>& vertices);
    void Indices(const std::vector<uint16_t>& indices);
    void Geometry(const SPMeshGeometry& g);
    void OldNode(const SPMeshNode& node);
    void P3dNode(const SPMeshNode& node);
    void AnimatedNode(const SPMeshNode& node);
    void Locators(const std::vector<SPMeshLocator>& locators);

    std::vector<uint8_t>& Bytes() { return m_bytes; }
    std::string Text() const { return std::string(m_bytes.begin(), m_bytes.end()); }

private:
    std::vector<uint8_t> m_bytes;
};

// Shapes for tests, the sample data and the benchmark.
SPVertex MeshVertex(float x, float y, float z, float u = 0.0f, float v = 0.0f);
// An axis-aligned box of 24 vertices and 36 indices centred on the origin.
SPMeshNode BoxNode(const std::string& name, float halfX, float halfY, float halfZ);
// A flat grid in the x-z plane with cells x cells quads (2 cells^2 triangles).
SPMeshNode GridNode(const std::string& name, int cells, float size);
std::string ToText(const std::vector<uint8_t>& bytes);

// The text of an object description: the mesh line, then collected keys, then sections.
class RdfWriter {
public:
    explicit RdfWriter(const std::string& mesh) : m_text("mesh = " + mesh + "\n") {}
    RdfWriter& Key(const std::string& key, const std::string& value)
    {
        m_text += key + " = " + value + "\n";
        return *this;
    }
    RdfWriter& Section(const std::string& name)
    {
        m_text += "[" + name + "]\n";
        return *this;
    }
    RdfWriter& Line(const std::string& line)
    {
        m_text += line + "\n";
        return *this;
    }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};
