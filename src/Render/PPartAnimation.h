#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/IPPartAnimation.h"
#include "Platform/Math.h"

class CPGameObject;

// Moves one node of an object tree through keyframe matrices: each update advances through the
// segments, blends the two keys around the current time element by element and places the
// part there. Without the loop flag it stops itself at the end.
class CPPartAnimation : public IPPartAnimation {
public:
    CPPartAnimation();
    int GetSize() const override { return 56; }
    std::string GetClassName() const override { return "CPPartAnimation"; }
    void Update() override;
    int GetType() const override { return 1; }

    void SetLoop(bool loop) override { m_loop = loop; }
    bool GetLoop() const { return m_loop; }
    IPPartAnimation* CreateCopy(CPGameObject* part) const override;
    // Copies the keys, durations and loop flag.
    void CopyFrom(const CPPartAnimation& prototype);

    // Replaces both lists. A list that cannot play (see IsPlayable) leaves the part where it is.
    void SetKeys(const std::vector<Mat4>& keys, const std::vector<float>& durations);
    // At least three keys, a duration per key, and every segment the play passes through lasting
    // a positive time; anything else would run past the keys or never end.
    static bool IsPlayable(const std::vector<Mat4>& keys, const std::vector<float>& durations);
    // The shortest key duration played, in seconds.
    static constexpr float kMinKeyDuration = 1e-3f;

    void SetPart(CPGameObject* part)
    {
        m_part = part;
        m_placed = false;
    }
    CPGameObject* GetPart() const { return m_part; }
    const std::vector<Mat4>& GetKeys() const { return m_keys; }
    int32_t GetKeyIndex() const { return m_keyIndex; }
    float GetElapsed() const { return m_elapsed; }
    // The blended key matrix of the last update.
    const Mat4& GetKeyMatrix() const { return m_keyMatrix; }

private:
    // Returns false when the animation ended and stopped.
    bool AdvanceKeys();
    void BlendKeys();
    void PlacePart();

    std::vector<Mat4> m_keys;
    std::vector<float> m_durations;
    CPGameObject* m_part = nullptr;
    float m_elapsed = 0.0f;
    int32_t m_keyIndex = 0;
    bool m_loop = false;
    bool m_playable = false;
    Mat4 m_keyMatrix = MatIdentity();
    // A parentless part's own parent matrix, and what this animation last wrote there.
    Mat4 m_rootBase = MatIdentity();
    Mat4 m_written = MatIdentity();
    bool m_placed = false;
};

// One part of a part-animation file: its lower-cased name and its keys.
struct SPPartAnimationRecord {
    std::string name;
    std::vector<Mat4> keys;
    std::vector<float> durations;
};

// Reads a part-animation file. False, with the reason in error, when a count or size does not
// fit the bytes (nothing of the file is then kept). Parts that cannot play are left out and
// named in error while the rest is read.
bool ReadPartAnimationFile(const uint8_t* data, size_t size, std::vector<SPPartAnimationRecord>& parts,
                           std::string& error);
