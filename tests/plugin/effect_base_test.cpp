/*
 * Drives EffectBase only through the AEffect dispatcher a host calls. A subclass and an editor
 * append every call they receive to the shared calls vector, and each test compares the whole log
 * at the end. Each test clears the log first, then ends with effClose; the log shows that effClose
 * leads to close() and then to the effect's destruction.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/vst/effect_base.h"

namespace tk::vst {
namespace {

// Global so the effect's destructor, run after effClose, can still record into it.
std::vector<std::string> calls;  // what the objects below were asked, in order

class RecordingEditor : public EditorBase {
public:
    bool getRect(ERect** rect) override
    {
        *rect = &rect_;
        return true;
    }
    bool open(void* parent) override
    {
        calls.push_back(parent ? "open" : "open null");
        return true;
    }
    void close() override { calls.push_back("close"); }
    void idle() override { calls.push_back("idle"); }
    bool onKeyDown(VstInt32 character, VstInt32 key, VstInt32 modifiers) override
    {
        calls.push_back("down " + std::to_string(character) + " " + std::to_string(key) + " " +
                        std::to_string(modifiers));
        return true;
    }

private:
    ERect rect_{0, 0, 540, 900};
};

class RecordingEffect : public EffectBase {
public:
    RecordingEffect() : EffectBase(nullptr, 1, 0) {}
    ~RecordingEffect() override { calls.push_back("destroyed"); }
    void attach(EditorBase* editor) { setEditor(editor); }
    void close() override { calls.push_back("closed"); }
    void suspend() override { calls.push_back("suspend"); }
    void resume() override { calls.push_back("resume"); }
    VstInt32 setChunk(void*, VstInt32 size, bool isPreset) override
    {
        calls.push_back("chunk " + std::to_string(size) + (isPreset ? " preset" : " bank"));
        return size;
    }
};

// Fills unused host arguments with zero defaults so each call names only what the opcode reads.
VstIntPtr dispatch(AEffect* e, VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                   float opt = 0.0f)
{
    return e->dispatcher(e, op, index, value, ptr, opt);
}

TEST(EffectBase, EditorOpcodesReachTheRegisteredEditorOnly)
{
    calls.clear();
    // Never deleted by the test; effClose destroys it, as "destroyed" in the log shows.
    auto* effect = new RecordingEffect;
    AEffect* e = effect->effect();
    ERect* rect = nullptr;
    // With no editor attached, effEditGetRect answers 0 and effFlagsHasEditor stays clear.
    EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(e->flags & effFlagsHasEditor, 0);

    RecordingEditor editor;
    // setEditor both routes the editor opcodes and sets effFlagsHasEditor.
    effect->attach(&editor);
    EXPECT_EQ(e->flags & effFlagsHasEditor, effFlagsHasEditor);
    EXPECT_EQ(dispatch(e, effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 900);
    int window = 0;
    dispatch(e, effEditOpen, 0, 0, &window);
    dispatch(e, effEditIdle);
    // The log entry "down 97 0 8" shows index 'a' arriving as character, value as key, and opt
    // 8.0f as modifiers 8.
    dispatch(e, effEditKeyDown, 'a', 0, nullptr, 8.0f);
    dispatch(e, effEditClose);
    // After detaching, the second effEditIdle reaches no editor: the log holds only one "idle".
    effect->attach(nullptr);
    dispatch(e, effEditIdle);
    dispatch(e, effClose);
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "idle", "down 97 0 8", "close", "closed", "destroyed"}));
}

TEST(EffectBase, MainsChangedAndChunkArguments)
{
    calls.clear();
    AEffect* e = (new RecordingEffect)->effect();
    char data[4] = {};
    // value 1 reaches resume() and value 0 reaches suspend().
    dispatch(e, effMainsChanged, 0, 1);
    dispatch(e, effMainsChanged, 0, 0);
    // index 1 means preset and 0 bank; value is the size, which setChunk's return passes back to
    // the host.
    EXPECT_EQ(dispatch(e, effSetChunk, 1, 4, data), 4);
    EXPECT_EQ(dispatch(e, effSetChunk, 0, 3, data), 3);
    EXPECT_EQ(dispatch(e, effCanDo, 0, 0, nullptr), 0);  // a missing text is no question
    EXPECT_EQ(dispatch(e, effGetPlugCategory), kPlugCategUnknown);
    dispatch(e, effClose);
    EXPECT_EQ(calls,
              (std::vector<std::string>{"resume", "suspend", "chunk 4 preset", "chunk 3 bank", "closed", "destroyed"}));
}

}  // namespace
}  // namespace tk::vst
