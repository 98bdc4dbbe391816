#include "Render/PPartAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/FrameGlobals.h"
#include "Core/PByteReader.h"
#include "Core/PGameObject.h"
#include "Core/StringUtil.h"

CPPartAnimation::CPPartAnimation()
{
    m_priority = 5000;
}

IPPartAnimation* CPPartAnimation::CreateCopy(CPGameObject* part) const
{
    auto* copy = new CPPartAnimation();
    copy->CopyFrom(*this);
    copy->SetPart(part);
    return copy;
}

void CPPartAnimation::CopyFrom(const CPPartAnimation& prototype)
{
    SetKeys(prototype.m_keys, prototype.m_durations);
    m_loop = prototype.m_loop;
}

void CPPartAnimation::SetKeys(const std::vector<Mat4>& keys, const std::vector<float>& durations)
{
    m_keys = keys;
    m_durations = durations;
    m_playable = IsPlayable(m_keys, m_durations);
}

bool CPPartAnimation::IsPlayable(const std::vector<Mat4>& keys, const std::vector<float>& durations)
{
    if (keys.size() < 3 || durations.size() != keys.size())
        return false;
    // The play ends (or wraps) on reaching the next to last key, after which the blend still
    // divides by that key's duration. A duration too short to subtract from the elapsed time
    // would never let the key advance end.
    for (size_t i = 0; i + 1 < durations.size(); ++i)
        if (!std::isfinite(durations[i]) || !(durations[i] >= kMinKeyDuration))
            return false;
    return true;
}

void CPPartAnimation::Update()
{
    if (!m_playable || m_keyIndex < 0 || static_cast<size_t>(m_keyIndex) + 2 > m_keys.size()) {
        Stop();
        return;
    }
    m_elapsed += g_DeltaTime;
    AdvanceKeys();
    BlendKeys();
    PlacePart();
}

bool CPPartAnimation::AdvanceKeys()
{
    const int32_t last = static_cast<int32_t>(m_durations.size()) - 2;
    // A frame longer than the rest of the play (a long pause) ends it, or for a loop skips the
    // whole turns, so the walk below takes at most one turn of keys.
    float rest = 0.0f;
    for (int32_t k = m_keyIndex; k < last; ++k)
        rest += m_durations[k];
    if (m_elapsed > rest) {
        if (m_part)
            m_part->OnAnimationEnd();
        if (!m_loop) {
            m_elapsed -= rest;
            m_keyIndex = last;
            Stop();
            return false;
        }
        float turn = 0.0f;
        for (int32_t k = 0; k < last; ++k)
            turn += m_durations[k];
        m_elapsed = std::fmod(m_elapsed - rest, turn);
        m_keyIndex = 0;
    }
    while (m_elapsed > m_durations[m_keyIndex]) {
        m_elapsed -= m_durations[m_keyIndex];
        ++m_keyIndex;
        if (m_keyIndex < last)
            continue;
        if (m_part)
            m_part->OnAnimationEnd();
        if (!m_loop) {
            Stop();
            return false;
        }
        m_keyIndex = 0;
    }
    return true;
}

void CPPartAnimation::BlendKeys()
{
    const Mat4& from = m_keys[m_keyIndex];
    const Mat4& to = m_keys[m_keyIndex + 1];
    const float f = m_elapsed / m_durations[m_keyIndex];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_keyMatrix.m[r][c] = from.m[r][c] + f * (to.m[r][c] - from.m[r][c]);
}

// The key matrix stands in for the part's own placement under its parent: the part's parent
// matrix becomes inverse(own placement) x key x base, so its world matrix comes out as key x base.
// The base is the parent's world matrix; a part without a parent keeps the parent matrix that
// something else (a script placing the object) last gave it.
void CPPartAnimation::PlacePart()
{
    if (!m_part)
        return;
    const Vec3& position = m_part->GetPosition();
    const Mat4 own = MatMultiply(MatRotationQuat(m_part->GetRotation()), MatTranslation(position.x, position.y, position.z));
    const CPSmartPointer<CPGameObject> parent = m_part->GetParent();
    Mat4 base;
    if (parent.IsValid()) {
        base = parent->GetWorldMatrix();
    } else {
        if (!m_placed || std::memcmp(&m_part->GetParentMatrix(), &m_written, sizeof(Mat4)) != 0)
            m_rootBase = m_part->GetParentMatrix();
        base = m_rootBase;
    }
    m_written = MatMultiply(MatMultiply(MatInverse(own), m_keyMatrix), base);
    m_placed = true;
    m_part->SetParentMatrix(m_written);
    m_part->UpdateMatrices();
}

namespace {


constexpr size_t kKeyBytes = 13 * 4;

// The twelve stored values fill the matrix column by column; the last column stays (0, 0, 0, 1).
bool ReadKey(CPByteReader& in, float& duration, Mat4& key)
{
    key = MatIdentity();
    if (!in.Float(duration))
        return false;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 4; ++row)
            if (!in.Float(key.m[row][column]))
                return false;
    return true;
}

bool ReadPart(CPByteReader& in, SPPartAnimationRecord& part, std::string& error)
{
    int32_t keyCount = 0;
    if (!in.String(part.name) || !in.I32(keyCount)) {
        error = "part name or key count past the end";
        return false;
    }
    StrToLower(part.name);
    if (keyCount < 0 || static_cast<size_t>(keyCount) > in.Left() / kKeyBytes) {
        error = "part " + part.name + ": key count " + std::to_string(keyCount) + " does not fit the file";
        return false;
    }
    part.keys.resize(static_cast<size_t>(keyCount));
    part.durations.resize(static_cast<size_t>(keyCount));
    for (int32_t i = 0; i < keyCount; ++i)
        ReadKey(in, part.durations[i], part.keys[i]);
    return true;
}

}  // namespace

bool ReadPartAnimationFile(const uint8_t* data, size_t size, std::vector<SPPartAnimationRecord>& parts,
                           std::string& error)
{
    parts.clear();
    error.clear();
    CPByteReader in(data, size);
    int32_t partCount = 0;
    // A part takes at least its name length and its key count.
    if (!in.I32(partCount) || partCount < 0 || static_cast<size_t>(partCount) > in.Left() / 8) {
        error = "part count does not fit the file";
        return false;
    }
    for (int32_t i = 0; i < partCount; ++i) {
        SPPartAnimationRecord part;
        if (!ReadPart(in, part, error)) {
            parts.clear();
            return false;
        }
        if (!CPPartAnimation::IsPlayable(part.keys, part.durations)) {
            error += (error.empty() ? "" : "; ") + ("part " + part.name + " cannot play (fewer than three keys or a duration not above zero)");
            continue;
        }
        parts.push_back(std::move(part));
    }
    return true;
}
