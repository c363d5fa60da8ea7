// SPDX-License-Identifier: MIT
#pragma once

#include "AppTestSupport.h"
#include "FileSettings.h"
#include "GeneralSettings.h"
#include "PresetSettings.h"
#include "ReduceMotion.h"
#include "SettingsForm.h"
#include "SettingsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace dorvtest {

// A check box reacts to clicks on its box and text only.
inline void clickCheckBox(QAbstractButton* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

// A plain encoder that only answers availability.
class AvailabilityEncoder final : public ImageEncoder {
public:
    AvailabilityEncoder(OutputFormat format, std::optional<QString> unavailableReason)
        : format_(format), reason_(std::move(unavailableReason))
    {
    }
    OutputFormat format() const override { return format_; }
    EncoderAvailability availability() const override
    {
        return reason_ ? EncoderAvailability::unavailable(*reason_) : EncoderAvailability::available();
    }
    QByteArray encode(const DorvPlatform::Bitmap&, double) const override { return {}; }

private:
    OutputFormat format_;
    std::optional<QString> reason_;
};

// Checks that the form label `text` in `pane` sits level with `line`, the
// first line of a taller field: the same top and height, so that its
// centred text is level with the line's.
inline void expectLabelLevelWith(QWidget* pane, const QString& text, QWidget* line)
{
    QLabel* label = nullptr;
    for (QLabel* candidate : pane->findChildren<QLabel*>())
        if (candidate->text() == text)
            label = candidate;
    ASSERT_TRUE(label) << text.toStdString();
    ASSERT_TRUE(line->isVisible());
    EXPECT_GT(line->parentWidget()->height(), line->height() + 4) << "a field of one line";
    EXPECT_EQ(label->mapTo(pane, QPoint(0, 0)).y(), line->mapTo(pane, QPoint(0, 0)).y());
    EXPECT_EQ(label->height(), line->height());
}

// Answers the export-folder chooser: at once with `answer`, or later
// through `pending` while `answer` is unset.
struct FakeFolderChooser {
    SettingsView::FolderChooser function()
    {
        return [this](QWidget*, SettingsView::FolderChoice done) {
            ++presentations;
            if (answer)
                done(*answer);
            else
                pending = std::move(done);
        };
    }

    std::optional<std::optional<QUrl>> answer = std::optional<QUrl>();
    SettingsView::FolderChoice pending;
    int presentations = 0;
};

// The Settings window over a view model whose real session runs on the
// fake staging runner, with its own settings file, staging folder, motion
// setting and folder chooser.
class SettingsFixture : public ViewModelFixture {
public:
    static constexpr char heicReason[] = "HEIC encoding is not available on this system.";

    // Every plain encoder available but HEIC; automatic encoders for WebP,
    // PNG and GIF when `automatic`.
    static EncoderRegistry testRegistry(bool automatic = true)
    {
        QList<EncoderRegistry::EncoderRef> plain;
        for (OutputFormat format : OutputFormat::allCases())
            plain.append(std::make_shared<AvailabilityEncoder>(
                format,
                format == OutputFormat::heic ? std::optional<QString>(QString::fromLatin1(heicReason)) : std::nullopt));
        QList<EncoderRegistry::EncoderRef> autos;
        if (automatic) {
            for (OutputFormat format : {OutputFormat::webp, OutputFormat::png, OutputFormat::gif})
                autos.append(std::make_shared<StubAutoEncoder>(format, true));
        }
        return EncoderRegistry(plain, autos);
    }

    void TearDown() override
    {
        view.reset();
        ViewModelFixture::TearDown();
    }

    BatchViewModel& makeWith(OutputPlan plan, EncoderRegistry registry = testRegistry())
    {
        vm = std::make_unique<BatchViewModel>(
            defaults.get(),
            [this, plan, registry](const OutputPlan&, const EncoderRegistry&) {
                return std::make_unique<Batch>(plan, runner, registry, dir / "staging",
                                               BatchPersistence(defaults.get()), std::chrono::milliseconds(0), access);
            },
            RecentDocuments(defaults.get()), dialogs, [this] { return modifiers; });
        return *vm;
    }

    // The window, made over the current view model and shown on `pane`.
    SettingsView& openWindow(SettingsPane pane = SettingsPane::general)
    {
        vm->setSettingsPane(pane);
        view = std::make_unique<SettingsView>(*vm, reduceMotion, nullptr, chooser.function());
        view->move(100, 200);
        view->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        settle();
        return *view;
    }

    // Runs events until no switch is under way and the height's spring,
    // which starts on the next animation frame, has ended too.
    void settle()
    {
        spinUntil([&] { return !view->isSwitchingPanes(); });
        QTest::qWait(100);
    }

    void clickTab(SettingsPane pane)
    {
        QTabBar* bar = view->tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(static_cast<int>(pane)).center());
    }

    // Every pane's content is drawn fully opaque.
    bool allPanesShown() const
    {
        for (SettingsPane pane : SettingsView::allPanes()) {
            if (view->paneOpacity(pane) != 1.0)
                return false;
        }
        return true;
    }

    bool allPanesHidden() const
    {
        for (SettingsPane pane : SettingsView::allPanes()) {
            if (view->paneOpacity(pane) != 0.0)
                return false;
        }
        return true;
    }

    // Items imported and staged; the number of runs so far.
    qsizetype stageItems(int count)
    {
        items(count);
        completeRun();
        return runner->runs.size();
    }

    bool everyOutputStaged() const
    {
        for (const AssetSet& set : batch().assetSets()) {
            for (const Output& output : set.outputs) {
                if (!output.isStaged())
                    return false;
            }
        }
        return !batch().assetSets().isEmpty();
    }

    static OutputPlan presetPlan(const QString& id, OutputDestination destination = OutputDestination::alongside())
    {
        return OutputPlan(*PipelinePreset::builtInWithID(id), 0.82, std::nullopt, QString(), std::move(destination));
    }

    ReduceMotion reduceMotion{false, nullptr};
    FakeFolderChooser chooser;
    std::unique_ptr<SettingsView> view;
};

} // namespace dorvtest
