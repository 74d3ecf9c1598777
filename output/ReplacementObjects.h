#pragma once

// The one builder of the objects that take the images' place, for the update
// and the small copy alike: a new definition of each image object (its own
// number and generation) whose body comes from a template file beside the
// program, and in the transparent mode the extra object those bodies refer to
// by the placeholder "${EXTRAOBJNR}". An encrypted document's objects are
// encrypted with each object's own key.
//
//   ReplacementObjects objects(exeDir, transparent);   // reads the templates
//   objects.SetExtraNumber(20);
//   std::string text = objects.ImageObject(key, security);   // "12 0 obj\n...endobj\n"
#include <cstdint>
#include <string>

#include "document/ObjectKey.h"
#include "document/StandardSecurity.h"

class ReplacementObjects {
public:
    // The template files beside the program, and the placeholder in them that
    // stands for the transparent mode's extra object ("number generation").
    static constexpr const char* ImageTemplateFile = "otherimg.dat";
    static constexpr const char* TransparentImageTemplateFile = "othertimg.dat";
    static constexpr const char* MaskTemplateFile = "othertmsk.dat";
    static constexpr const char* ExtraObjectPlaceholder = "${EXTRAOBJNR}";

    // Reads the templates from folder (with its trailing delimiter):
    // "otherimg.dat" always, first; in the transparent mode "othertimg.dat"
    // and "othertmsk.dat" after it. A file that cannot be read raises the
    // platform's open error.
    ReplacementObjects(const std::string& folder, bool transparent);

    bool Transparent() const { return transparent_; }
    // The extra object's number (the transparent mode), generation 0.
    void SetExtraNumber(int64_t number);
    ObjectKey ExtraKey() const { return extraKey_; }

    // The image object key defined anew: "N G obj", a line feed, the body,
    // "endobj" and a line feed.
    std::string ImageObject(ObjectKey key, const StandardSecurity& security) const;
    // The transparent mode's extra object, whole, as its template gives it;
    // empty in the other modes.
    std::string ExtraObject(const StandardSecurity& security) const;

    // The bytes of a template file.
    static std::string ReadTemplate(const std::string& path);

private:
    bool transparent_;
    std::string imageTemplate_, maskTemplate_;
    std::string body_;  // the image template with the placeholder replaced
    ObjectKey extraKey_ = 0;
};
