/*
 * Keyboard and mouse input read from a device and turned into interface callbacks and script
 * commands. Each Update reads the mouse, then the keys, and compares them with the previous state,
 * so only presses and releases produce events. Key bindings come from Actions.cfg and are kept
 * twice: a record for each scan code, used when events are sent, and a map by action name, listed
 * in file order for saving and for SetAction. The static instance and interface pointers are
 * shared with the rest of the program. Start must succeed, loading the actions and opening the
 * device, before reads make sense.
 */
#include "Input/NInput.h"

#include <algorithm>
#include <cstdlib>

#include "Core/PConfigManager.h"
#include "Core/PFile.h"
#include "Core/PTextReader.h"
#include "Core/PTokenizer.h"
#include "Script/PScriptManager.h"

// Set by each constructor and cleared only by the destructor of that same object, so the most
// recently built instance is the one used.
CNInput* CNInput::s_instance = nullptr;
IPInterfaceInput* CNInput::s_interface = nullptr;

namespace {

constexpr const char* kActionsFile = "Actions.cfg";
constexpr const char* kActionListener = "action_listener";

// Scan codes the update treats on its own.
constexpr int kEsc = 0x01;
constexpr int kBackspace = 0x0E;
constexpr int kEnter = 0x1C;
constexpr int kNumPadEnter = 0x9C;
constexpr int kNumPad8 = 0x48;
constexpr int kUp = 0xC8;
constexpr int kNumPad4 = 0x4B;
constexpr int kLeft = 0xCB;
constexpr int kNumPad6 = 0x4D;
constexpr int kRight = 0xCD;
constexpr int kNumPad2 = 0x50;
constexpr int kDown = 0xD0;

using KeyNames = std::array<std::string, CNInput::kKeyNameCount>;

// Codes missing from the list, code 0 among them, keep kUndefinedKey. Every listed code, the
// largest being 0xD3, must be below kKeyNameCount, because the loop indexes the array without a
// check.
KeyNames BuildKeyNames()
{
    static const std::pair<int, const char*> named[] = {
        {0x01, "Esc"}, {0x02, "1"}, {0x03, "2"}, {0x04, "3"}, {0x05, "4"}, {0x06, "5"}, {0x07, "6"},
        {0x08, "7"}, {0x09, "8"}, {0x0A, "9"}, {0x0B, "0"}, {0x0C, "-"}, {0x0D, "="}, {0x0E, "Backspace"},
        {0x0F, "Tab"}, {0x10, "Q"}, {0x11, "W"}, {0x12, "E"}, {0x13, "R"}, {0x14, "T"}, {0x15, "Y"},
        {0x16, "U"}, {0x17, "I"}, {0x18, "O"}, {0x19, "P"}, {0x1A, "["}, {0x1B, "]"}, {0x1C, "Enter"},
        {0x1D, "LCtrl"}, {0x1E, "A"}, {0x1F, "S"}, {0x20, "D"}, {0x21, "F"}, {0x22, "G"}, {0x23, "H"},
        {0x24, "J"}, {0x25, "K"}, {0x26, "L"}, {0x27, ";"}, {0x28, "'"}, {0x29, "`"}, {0x2A, "LShift"},
        {0x2B, "\\"}, {0x2C, "Z"}, {0x2D, "X"}, {0x2E, "C"}, {0x2F, "V"}, {0x30, "B"}, {0x31, "N"},
        {0x32, "M"}, {0x33, ","}, {0x34, "."}, {0x35, "/"}, {0x36, "RShift"}, {0x37, "*"}, {0x38, "LAlt"},
        {0x39, "Space"}, {0x3A, "CapsLock"}, {0x3B, "F1"}, {0x3C, "F2"}, {0x3D, "F3"}, {0x3E, "F4"},
        {0x3F, "F5"}, {0x40, "F6"}, {0x41, "F7"}, {0x42, "F8"}, {0x43, "F9"}, {0x44, "F10"},
        {0x45, "NumLock"}, {0x46, "ScrollLock"}, {0x47, "NumPad 7"}, {0x48, "NumPad 8"},
        {0x49, "NumPad 9"}, {0x4A, "NumPad -"}, {0x4B, "NumPad 4"}, {0x4C, "NumPad 5"},
        {0x4D, "NumPad 6"}, {0x4E, "NumPad +"}, {0x4F, "NumPad 1"}, {0x50, "NumPad 2"},
        {0x51, "NumPad 3"}, {0x52, "NumPad 0"}, {0x53, "NumPad ."}, {0x57, "F11"}, {0x58, "F12"},
        {0x64, "F13"}, {0x65, "F14"}, {0x66, "F15"}, {0x70, "Kana"}, {0x79, "Convert"},
        {0x7B, "NoConvert"}, {0x7D, "Yen"}, {0x8D, "Numpad ="}, {0x90, "CircumFlex"}, {0x91, "@"},
        {0x92, ":"}, {0x93, "_"}, {0x94, "Kanji"}, {0x95, "Stop"}, {0x96, "Ax"}, {0x97, "Unlabeled"},
        {0x9C, "NumPad Enter"}, {0x9D, "RCtrl"}, {0xB3, "Numpad ,"}, {0xB5, "Numpad /"},
        {0xB7, "SysRq"}, {0xB8, "RAlt"}, {0xC5, "Pause"}, {0xC7, "Home"}, {0xC8, "Up"}, {0xC9, "PgUp"},
        {0xCB, "Left"}, {0xCD, "Right"}, {0xCF, "End"}, {0xD0, "Down"}, {0xD1, "PgDn"}, {0xD2, "Ins"},
        {0xD3, "Del"},
    };
    KeyNames names;
    names.fill(CNInput::kUndefinedKey);
    for (const auto& [code, name] : named)
        names[code] = name;
    return names;
}

const KeyNames& KeyNameTable()
{
    static const KeyNames names = BuildKeyNames();
    return names;
}

void SendToCategory(const std::string& category, const std::string& command, const std::string& params)
{
    if (CPScriptManager* manager = GetScriptManager())
        manager->SendCommandByCategory(category, command, params);
}

// For example ("enter", true) sends the parameters "enter,1" with the standart_action command.
void SendStandard(const char* key, bool pressed)
{
    SendToCategory(kActionListener, "standart_action", std::string(key) + (pressed ? ",1" : ",0"));
}

// A held key or button has the high bit of its state byte set.
bool IsDown(uint8_t state) { return (state & 0x80) != 0; }

// The leading decimal integer of a text (optional sign, then digits); 0 when there is none.
long LeadingInteger(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

bool IsCommentMarker(char first, char second)
{
    return (first == '/' && (second == '/' || second == '*')) || (first == '*' && second == '/');
}

// Writes a field so that the line reader and the tokenizer give it back as it was. A field with
// the separator or a quote (or a lone blank, which the reader would trim) is quoted, a quote
// doubled. The comment markers "//", "/*" and "*/" make the reader drop lines whatever the
// quoting, so a quote is put between their two characters.
std::string QuoteField(const std::string& field)
{
    // A field is quoted as a whole when it holds ';' or '"', or is a single blank. For example x;y
    // becomes "x;y", and a"b becomes "a""b".
    const bool whole = field == " " || field.find_first_of(";\"") != std::string::npos;
    std::string out;
    bool quoted = false;
    char previous = '\0';
    for (char c : field) {
        // Worked example: a//b needs no whole quoting. The first '/' is copied, the second follows
        // a '/' and so gets the empty pair "" first, which gives a/""/b. Inside a quoted run, the
        // run is closed instead.
        if (IsCommentMarker(previous, c)) {
            // Closing the quoted run splits the marker; outside one, an empty quoted run does.
            out += quoted ? "\"" : "\"\"";
            quoted = false;
        } else if (whole && !quoted) {
            out += '"';
            quoted = true;
        }
        out += c;
        if (c == '"')
            out += '"';
        previous = c;
    }
    // A quoted run still open at the end is closed here.
    return quoted ? out + "\"" : out;
}

// A pointer dragged past the window's edge (a button held) stands on the edge's pixel.
float OnScreen(int32_t at, int32_t extent)
{
    // The max keeps the range valid when the extent is 0. With a width of 800, x = 900 gives 799
    // and x = -5 gives 0.
    return static_cast<float>(std::clamp(at, 0, std::max(extent - 1, 0)));
}

} // namespace

CNInput::CNInput() : CNInput(std::make_unique<Platform::SdlInputDevice>()) {}

CNInput::CNInput(std::unique_ptr<Platform::IInputDevice> device) : m_device(std::move(device))
{
    s_instance = this;
}

CNInput::~CNInput()
{
    ReleaseDevices();
    if (s_instance == this)
        s_instance = nullptr;
}

// Out-of-range codes get a function-static copy of kUndefinedKey, so the returned reference stays
// valid after the call.
const std::string& CNInput::GetKeyName(int code)
{
    static const std::string undefined = kUndefinedKey;
    if (code < 0 || code >= kKeyNameCount)
        return undefined;
    return KeyNameTable()[code];
}

// Returns the lowest code with that name. Because every unlisted code holds kUndefinedKey, looking
// up kUndefinedKey gives 0. An unknown name gives -1.
int CNInput::FindKeyCode(const std::string& name)
{
    const KeyNames& names = KeyNameTable();
    for (int code = 0; code < kKeyNameCount; ++code) {
        if (names[code] == name)
            return code;
    }
    return -1;
}

bool CNInput::Start()
{
    // Actions are reloaded on every call; when the load fails, Start returns false before opening
    // the device.
    if (LoadActions(kActionsFile) < 0)
        return false;
    // The devices follow the window's focus: a window without focus at start simply reads nothing
    // until it gets it, so opening never ends the start.
    if (!m_devicesOpen) {
        m_device->Open();
        m_devicesOpen = true;
    }
    // A second Start returns false, but by then it has already reloaded the actions and kept the
    // device open.
    if (m_started)
        return false;
    m_kill = false;
    m_started = true;
    return true;
}

void CNInput::ReleaseDevices()
{
    // Does nothing when the device is not open, so the destructor makes no second Close after an
    // earlier release.
    if (!m_devicesOpen)
        return;
    m_device->Close();
    m_devicesOpen = false;
}

void CNInput::GetMousePosition(int& x, int& y) const
{
    // The float cursor is truncated toward zero.
    x = static_cast<int>(m_cursorX);
    y = static_cast<int>(m_cursorY);
}

void CNInput::Update()
{
    ReadMouse();
    ReadKeys();
}

void CNInput::ReadMouse()
{
    Platform::MouseState state;
    // A failed read goes on with a default-constructed state rather than skipping the wheel and
    // button handling.
    if (!m_device->ReadMouse(state))
        state = Platform::MouseState();

    // Wheel down (negative) selects the next weapon and wheel up the previous one, each as a
    // key_action command.
    if (state.wheel < 0)
        SendToCategory(kActionListener, "key_action", "next_weapon,0");
    else if (state.wheel > 0)
        SendToCategory(kActionListener, "key_action", "prev_weapon,0");

    const float oldX = m_cursorX;
    const float oldY = m_cursorY;
    if (state.placed)
        PlaceCursor(state.x, state.y);
    UpdateButtons(state);
    // The move callback fires only on a real change and comes after the button events, which
    // already carry the new position.
    if ((m_cursorX != oldX || m_cursorY != oldY) && s_interface)
        s_interface->OnMouseMove(m_cursorX, m_cursorY);
}

void CNInput::PlaceCursor(int32_t x, int32_t y)
{
    // The cursor stands where the player's pointer is.
    m_cursorX = OnScreen(x, Config::screenWidth);
    m_cursorY = OnScreen(y, Config::screenHeight);
}

// Asks the device for the pointer now, without touching the stored cursor that Update keeps.
bool CNInput::GetPointerNow(float& x, float& y) const
{
    int32_t px = 0, py = 0;
    if (!m_device->PeekPointer(px, py))
        return false;
    x = OnScreen(px, Config::screenWidth);
    y = OnScreen(py, Config::screenHeight);
    return true;
}

void CNInput::UpdateButtons(const Platform::MouseState& state)
{
    static const char* const kPressed[] = {nullptr, "mouse1,0", "mouse2,0"};
    static const char* const kReleased[] = {nullptr, "mouse1,1", "mouse2,1"};
    // Events fire only on edges, once per press and once per release. Button 0 has null command
    // entries, so it gets only the interface callbacks.
    for (int button = 0; button < 3; ++button) {
        const bool down = IsDown(state.buttons[button]);
        if (down && !m_buttonDown[button]) {
            if (s_interface)
                s_interface->OnMouseDown(button, m_cursorX, m_cursorY);
            if (kPressed[button])
                SendToCategory(kActionListener, "key_action", kPressed[button]);
            m_buttonDown[button] = true;
        } else if (!down && m_buttonDown[button]) {
            if (s_interface)
                s_interface->OnMouseUp(button, m_cursorX, m_cursorY);
            if (kReleased[button])
                SendToCategory(kActionListener, "key_action", kReleased[button]);
            m_buttonDown[button] = false;
        }
    }
}

void CNInput::ReadKeys()
{
    // The old state is copied before the read. A failed read counts as every key up, so each key
    // held until then gets a release.
    m_previousKeys = m_keys;
    if (!m_device->ReadKeyboard(m_keys))
        m_keys.fill(0);

    bool released = false;
    for (int code = 0; code < 256; ++code) {
        const bool was = IsDown(m_previousKeys[code]);
        const bool is = IsDown(m_keys[code]);
        if (was && !is) {
            OnKeyReleased(code);
            released = true;
        } else if (!was && is) {
            OnKeyPressed(code);
        }
    }
    // At most one any_key command goes to the script named main per update, after all key
    // handlers, however many keys were released.
    if (released) {
        if (CPScriptManager* manager = GetScriptManager())
            manager->SendCommandByName("main", "any_key", "");
    }
}

void CNInput::OnKeyReleased(int code)
{
    // In key-assign mode the next released key is reported to the interface and the mode ends; the
    // release still goes through the usual handling below.
    if (m_waitingForKey) {
        m_waitingForKey = false;
        // The "," key's name would otherwise split into two empty parameters.
        const std::string& name = GetKeyName(code);
        SendToCategory("interface", "key_assign", (name == "," ? "\",\"" : name) + ",false");
    }
    // A key's record text is the action name set by LoadActions; unbound records send nothing.
    const SPActionBinding& record = m_keyRecords[code];
    if (m_actionsEnabled && record.bound)
        SendToCategory(kActionListener, "key_action", record.text + ",0");

    // Up and Down send nothing on release; their interface callbacks fire only on press.
    switch (code) {
    case kEsc:
        SendStandard("escape", false);
        break;
    case kBackspace:
        SendStandard("backspace", false);
        break;
    case kEnter:
    case kNumPadEnter:
        SendStandard("enter", false);
        if (s_interface)
            s_interface->OnEnterUp();
        break;
    case kNumPad4:
    case kLeft:
        SendStandard("left", false);
        break;
    case kNumPad6:
    case kRight:
        SendStandard("right", false);
        break;
    default:
        break;
    }
}

void CNInput::OnKeyPressed(int code)
{
    const SPActionBinding& record = m_keyRecords[code];
    if (m_actionsEnabled && record.bound)
        SendToCategory(kActionListener, "key_action", record.text + ",1");

    switch (code) {
    case kEsc:
        SendStandard("escape", true);
        break;
    case kBackspace:
        SendStandard("backspace", true);
        break;
    case kEnter:
    case kNumPadEnter:
        SendStandard("enter", true);
        if (s_interface)
            s_interface->OnEnterDown();
        break;
    case kNumPad8:
    case kUp:
        if (s_interface)
            s_interface->OnArrowUp();
        break;
    case kNumPad4:
    case kLeft:
        SendStandard("left", true);
        if (s_interface)
            s_interface->OnArrowLeft();
        break;
    case kNumPad6:
    case kRight:
        SendStandard("right", true);
        if (s_interface)
            s_interface->OnArrowRight();
        break;
    case kNumPad2:
    case kDown:
        if (s_interface)
            s_interface->OnArrowDown();
        break;
    default:
        break;
    }
}

int32_t CNInput::LoadActions(const std::string& path)
{
    CPFile file(path, false);
    const int32_t result = file.Load();
    // On a failed load the earlier bindings are kept unchanged.
    if (result < 0)
        return result;

    m_keyRecords.fill(SPActionBinding());
    m_actions.clear();
    m_actionNames.clear();

    CPTextReader reader(reinterpret_cast<const char*>(file.GetData()), static_cast<int>(file.GetSize()));
    std::string line;
    while (reader.ReadLine(line)) {
        // Each line is action;text;key;flag, split on ';' by the tokenizer.
        CPTokenizer tokenizer(line, ";", true);
        std::string action, text, key, flag;
        tokenizer.GetNextToken(action);
        tokenizer.GetNextToken(text);
        tokenizer.GetNextToken(key);
        tokenizer.GetNextToken(flag);

        SPActionBinding binding;
        binding.keyName = key;
        binding.text = text;
        binding.bound = true;
        if (flag == "true") {
            // A numbered key is the leading integer masked to 8 bits: "300" gives 44 and "abc"
            // gives 0. Such bindings go only into the map, not into the per-key records.
            binding.code = static_cast<uint8_t>(LeadingInteger(key) & 0xff);
            binding.numbered = true;
        } else {
            // A key text that names no key binds the "undefined key" record, which no key produces.
            const int code = FindKeyCode(key);
            binding.code = static_cast<uint8_t>(code < 0 ? 0 : code);
            SPActionBinding& record = m_keyRecords[binding.code];
            // When two lines name the same key, the later line's record replaces the earlier one.
            // The record carries the action name as its text, while the map keeps the file's text
            // field.
            record = binding;
            record.text = action;
        }
        // A repeated action name overwrites its map entry but is listed twice, so SaveActions
        // writes the last binding twice.
        m_actions[action] = binding;
        m_actionNames.push_back(action);
    }
    m_bindingsLoaded = true;
    return result;
}

int32_t CNInput::SaveActions(const std::string& path) const
{
    CPFileWriter writer(path, false);
    for (const std::string& name : m_actionNames) {
        const auto found = m_actions.find(name);
        const SPActionBinding binding = found != m_actions.end() ? found->second : SPActionBinding();
        // Numbered bindings are saved as their decimal code, the rest as their key name, with CRLF
        // line ends.
        const std::string key = binding.numbered ? std::to_string(binding.code) : binding.keyName;
        const std::string line = QuoteField(name) + ";" + QuoteField(binding.text) + ";" + QuoteField(key) + ";" +
                                 (binding.numbered ? "true" : "false") + "\r\n";
        writer.Write(line.data(), static_cast<int>(line.size()));
    }
    return writer.Save();
}

void CNInput::SetAction(const std::string& text, const std::string& keyName)
{
    // The map is walked in the order of the file's lines, so which action loses a shared key
    // does not depend on hashing.
    for (const std::string& name : m_actionNames) {
        SPActionBinding& binding = m_actions[name];
        if (binding.keyName == keyName) {
            binding.code = 0;
            binding.keyName = kUndefinedKey;
            binding.bound = true;
            binding.numbered = false;
            break;
        }
    }
    for (const std::string& name : m_actionNames) {
        SPActionBinding& binding = m_actions[name];
        if (binding.text == text) {
            const int code = FindKeyCode(keyName);
            // A name that is no key leaves the matched action's old binding, though the first pass
            // has already freed that key from its previous holder.
            if (code >= 0) {
                binding.keyName = keyName;
                binding.code = static_cast<uint8_t>(code);
            }
            break;
        }
    }
}
