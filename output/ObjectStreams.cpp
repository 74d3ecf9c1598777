// Object streams: the head of "number offset" pairs, the members' values
// one to a line, deflated as one stream.
#include "output/ObjectStreams.h"

#include "platform/Convert.h"
#include "syntax/Flate.h"

std::string ObjectStreamText(int64_t number, const std::vector<PackedObject>& members,
                             const StandardSecurity& security) {
    using conv::IntToStr;
    std::string head, values;
    for (const PackedObject& member : members) {
        if (!head.empty()) head += ' ';
        head += IntToStr(member.number) + " " + IntToStr(static_cast<int64_t>(values.size()));
        // A line end after each value ends a comment it may close with.
        values += member.value;
        values += '\n';
    }
    head += '\n';
    const std::string plain = head + values;
    std::string data = flate::Deflate(plain.data(), plain.size());
    if (security.IsOpen()) data = security.EncryptStream(data, number, 0);
    return IntToStr(number) + " 0 obj\n<</Type/ObjStm/N " + IntToStr(static_cast<int64_t>(members.size())) + "/First " +
           IntToStr(static_cast<int64_t>(head.size())) + "/Filter/FlateDecode/Length " +
           IntToStr(static_cast<int64_t>(data.size())) + ">>\nstream\n" + data + "\nendstream\nendobj\n";
}
