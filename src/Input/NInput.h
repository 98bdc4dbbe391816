#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/IPTask.h"

// One key binding of Actions.cfg.
struct SPActionBinding {
    uint8_t code = 0;        // scan code, or the low byte of the number on a numbered binding
    std::string keyName;     // the key's name, or the number's text
    std::string text;        // the second text of the action's line
    bool bound = false;
    bool numbered = false;
};

// Holds the input task's place in start-up and shutdown until input is built: it reads no device
// and loads no bindings, so nothing is written back over Actions.cfg.
class CNInput : public IPTask {
public:
    CNInput() { s_instance = this; }
    ~CNInput() override;
    static CNInput* GetInstance() { return s_instance; }

    void Update() override {}
    int GetType() const override { return 3; }
    int GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CNInput"; }

    // The bindings by action name, and the action names in the order of the file's lines.
    std::unordered_map<std::string, SPActionBinding>& GetActions() { return m_actions; }
    const std::unordered_map<std::string, SPActionBinding>& GetActions() const { return m_actions; }
    std::vector<std::string>& GetActionNames() { return m_actionNames; }
    const std::vector<std::string>& GetActionNames() const { return m_actionNames; }
    // True once Actions.cfg was read; only then may the bindings be written back.
    bool AreBindingsLoaded() const { return m_bindingsLoaded; }
    void SetBindingsLoaded(bool loaded) { m_bindingsLoaded = loaded; }

private:
    static CNInput* s_instance;

    std::unordered_map<std::string, SPActionBinding> m_actions;
    std::vector<std::string> m_actionNames;
    bool m_bindingsLoaded = false;
};
