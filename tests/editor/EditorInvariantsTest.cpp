// What a user notices of the editor's layout, whatever the numbers behind it: at every size the
// window allows, nothing overlaps, every text fits where it is shown, and every control can be
// reached with the mouse. And one picture of the whole editor, to look at.

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <vector>

using curvix::PluginEditor;
using curvix::PluginProcessor;

namespace
{
/** The text a component shows, and the font and room it has for it; empty when it shows none. */
struct ShownText
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<int> room;

    /** How far the text may be squeezed to fit (a toggle draws its text fitted). */
    float leastScale = 1.0f;
};

ShownText shownText (juce::Component& component)
{
    auto& lookAndFeel = component.getLookAndFeel();

    if (auto* label = dynamic_cast<juce::Label*> (&component))
        return {label->getText(), label->getFont(), label->getBorderSize().subtractedFrom (label->getLocalBounds())};

    if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&component))
    {
        // The framework's toggle: a tick box as wide as the text is high, then the text.
        const auto fontSize = juce::jmin (15.0f, (float) toggle->getHeight() * 0.75f);
        const auto tickWidth = fontSize * 1.1f;
        return {toggle->getButtonText(), juce::Font (fontSize), toggle->getLocalBounds().withTrimmedLeft (juce::roundToInt (tickWidth) + 10).withTrimmedRight (2), 0.9f};
    }

    if (auto* button = dynamic_cast<juce::TextButton*> (&component))
        return {button->getButtonText(), lookAndFeel.getTextButtonFont (*button, button->getHeight()), button->getLocalBounds().reduced (4, 0)};

    return {};
}

/** Every component of the editor a user sees, down to the parts of the slots and knobs. */
void collectVisible (juce::Component& parent, std::vector<juce::Component*>& into)
{
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible())
            continue;

        into.push_back (child);

        if (dynamic_cast<juce::Slider*> (child) == nullptr)
            collectVisible (*child, into);
    }
}

bool isControl (juce::Component& c)
{
    return dynamic_cast<juce::Button*> (c.getParentComponent()) == nullptr
           && (dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::Slider*> (&c) != nullptr
               || (dynamic_cast<juce::Label*> (&c) != nullptr && dynamic_cast<juce::Label*> (&c)->isEditableOnSingleClick()));
}

struct EditorAtSize
{
    EditorAtSize (int width, int height)
        : editor (processor, processor.parameters, PluginEditor::Hosting::standalone)
    {
        editor.setSize (width, height);
        editor.setVisible (true);

        // The coil's R and L rows show with "induxor load" on; check them too.
        processor.parameters.getParameter ("induxorLoad")->setValueNotifyingHost (1.0f);
        editor.timerCallback();
    }

    PluginProcessor processor;
    PluginEditor editor;
};
} // namespace

TEST (EditorInvariants, NothingOverlapsEveryTextFitsEveryControlIsReachable)
{
    const juce::Point<int> sizes[] = {{900, 650}, {1280, 800}, {1920, 1080}, {5000, 5000}};

    for (const auto size : sizes)
    {
        SCOPED_TRACE (::testing::Message() << size.x << " x " << size.y);
        EditorAtSize at (size.x, size.y);
        auto& editor = at.editor;

        std::vector<juce::Component*> visible;
        collectVisible (editor, visible);

        for (auto* c : visible)
        {
            const auto inEditor = editor.getLocalArea (c->getParentComponent(), c->getBounds());
            const auto name = c->getName().isNotEmpty() ? c->getName() : juce::String (typeid (*c).name());

            // Inside the window, with room to be seen.
            EXPECT_TRUE (editor.getLocalBounds().contains (inEditor)) << name << " at " << inEditor.toString();
            EXPECT_FALSE (inEditor.isEmpty()) << name;

            // Every text fits: a label, a button's caption, a toggle's text.
            if (const auto shown = shownText (*c); shown.text.isNotEmpty())
            {
                EXPECT_LE (shown.font.getStringWidthFloat (shown.text) * shown.leastScale, (float) shown.room.getWidth() + 0.5f)
                    << "\"" << shown.text << "\" is cut off";
                EXPECT_LE (shown.font.getHeight(), (float) c->getHeight() + 1.0f) << "\"" << shown.text << "\" is cut off";
            }

            // A control answers the mouse at its centre: nothing lies over it.
            if (isControl (*c))
            {
                auto* hit = editor.getComponentAt (inEditor.getCentre());
                EXPECT_TRUE (hit == c || c->isParentOf (hit)) << name << " is covered by "
                                                               << (hit != nullptr ? juce::String (typeid (*hit).name()) : juce::String ("nothing"));
            }
        }

        // Siblings do not overlap: the controls in a row, the parts of a plot slot. (The plot
        // view's status label lies over it on purpose, hidden until a warning.)
        for (size_t i = 0; i < visible.size(); ++i)
        {
            for (size_t j = i + 1; j < visible.size(); ++j)
            {
                auto* a = visible[i];
                auto* b = visible[j];

                if (a->getParentComponent() != b->getParentComponent() || ! isControl (*a) || ! isControl (*b))
                    continue;

                EXPECT_FALSE (a->getBounds().intersects (b->getBounds()))
                    << typeid (*a).name() << " at " << a->getBounds().toString() << " overlaps "
                    << typeid (*b).name() << " at " << b->getBounds().toString();
            }
        }
    }
}

TEST (EditorInvariants, GoldenPictureAtItsSmallestSize)
{
    PluginProcessor processor;
    PluginEditor editor (processor, processor.parameters, PluginEditor::Hosting::standalone);
    editor.setSize (900, 650);
    EXPECT_TRUE (matchesGolden (paintComponent (editor), "editor-900x650"));
}
