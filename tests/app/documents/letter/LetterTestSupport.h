#pragma once
// Driving the referral letter as a dentist would: the start screen pushed on the main menu, the
// clinic's file in Documents, photographs of the patient in the patient's albums.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/MainStoryboard.h"
#include "app/documents/letter/LetterBaseView.h"
#include "app/documents/letter/LetterView1.h"
#include "app/documents/letter/LetterView2.h"
#include "app/documents/letter/LetterViewTop.h"
#include "app/documents/letter/printLetterView.h"
#include "platform/foundation/AppHome.h"
#include "platform/photos/PhotoLibrary.h"
#include "platform/ui/AnimationClock.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/Tag.h"
#include "tests/app/shell/RegistTestSupport.h"

namespace lettertest {

// A clinic file with every member the letter prints.
inline const char* const kClinicFile =
    R"({"clinicInfo":[{"name":"さくら歯科クリニック","tel":"011-111-2222","fax":"011-111-3333",)"
    R"("postal":"060-0042","state":"北海道","address1":"札幌市中央区大通西1丁目","address2":"さくらビル3F",)"
    R"("director":"院長　桜井　一郎","homepage":"https://example.invalid","mailaddress":"info@example.invalid"}]})";

inline void writeDocument(const std::string& name, const QByteArray& bytes) {
    QFile file(
        QDir(QString::fromStdString(foundation::home::documents())).filePath(QString::fromStdString(name)));
    REQUIRE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

struct LetterApp {
    registtest::RegistApp app;
    std::shared_ptr<LetterViewTop> top;

    LetterApp() {
        top = std::static_pointer_cast<LetterViewTop>(
            ui::Storyboard::named(app::kMainStoryboardName)
                ->instantiateViewController(LetterViewTop::kSceneIdentifier));
        app.launched.navigation()->pushViewController(top, false);
        app.launched.settle(20);
    }

    zurarerizIvaDadadavu& delegate() { return app.delegate(); }
    QPushButton* button(const char* name) const { return top->view()->findChild<QPushButton*>(name); }
    void enter(const char* pid) { registtest::type(top->patientIDBox(), pid); }

    std::shared_ptr<LetterBaseView> openLetter(const char* pid = "999999") {
        enter(pid);
        QTest::mouseClick(button("LetterStartButton"), Qt::LeftButton);
        app.launched.settle(20);
        ui::AnimationClock::shared().finishAnimations();
        return std::dynamic_pointer_cast<LetterBaseView>(app.top());
    }
    std::shared_ptr<printLetterView> openPreview(const char* pid = "999999") {
        enter(pid);
        QTest::mouseClick(button("printLetterButton"), Qt::LeftButton);
        app.launched.settle(50); // the slots' pictures arrive on the main queue
        return std::dynamic_pointer_cast<printLetterView>(app.top());
    }

    // One solid-coloured photograph in the patient's album of the kind ("noselect": the patient's
    // own album); its local identifier.
    std::string photograph(const std::string& kind, QColor colour, const std::string& pid = "999999") {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(colour);
        const std::string album = kind == "noselect" ? "ID_" + pid : "ID_" + pid + "_" + kind;
        std::string id;
        REQUIRE_FALSE(
            photos::PhotoLibrary::shared()->performChangesAndWait([&](photos::ChangeRequest& change) {
                id = change.createImageAsset(image);
                change.addAssetsToAlbumTitled(album, {id});
            }));
        return id;
    }
};

// The screen as it is, saved to look at when ZARUVEDEZ_GRAB_DIR names a folder.
inline void grab(const LetterApp& s, const char* name) {
    if (const char* dir = std::getenv("ZARUVEDEZ_GRAB_DIR"))
        s.app.launched.window().grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name));
}

inline QWidget* viewWithTag(const std::shared_ptr<ui::ViewController>& page, int tag) {
    auto* pageView = dynamic_cast<certificatePageView*>(page.get());
    return pageView ? ui::viewWithTag(pageView->formView(), tag) : nullptr;
}

} // namespace lettertest
