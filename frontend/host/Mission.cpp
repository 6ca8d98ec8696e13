#include "frontend/host/Mission.h"

#include "formats/ByteIo.h"
#include "formats/WorldImageView.h"
#include "platform/base/AtomicFile.h"

#include <new>

namespace vesk {

std::string CMission::DataBaseFault() const {
    const CGameDB& models = const_cast<CMission*>(this)->models_;
    std::vector<uint8_t> bytes;
    std::string error;
    if (plat::ReadWholeFile(models.Path(), bytes, &error) != plat::ReadResult::Ok)
        return "Unable to read the data base " + models.Path() + ".  " + error;
    formats::WorldImageInfo info;
    try {
        info = formats::ValidateWorldImage(bytes);
    } catch (const formats::FormatError& e) {
        return DamagedDataBaseText(models.Path(), e.what());
    } catch (const std::bad_alloc&) {
        return {};
    }
    if (number_ >= info.alternativeCount) {
        return "The data base " + models.Path() + " holds no mission " + std::to_string(number_) + ": " +
               (info.alternativeCount == 0 ? std::string("it holds none.")
                                           : "its missions are 0 to " + std::to_string(info.alternativeCount - 1) + ".");
    }
    return {};
}

void CMission::Unload() {
    terrain_.Unload();
    models_.Unload();
}

int CMission::Load(CSimEngine& engine) {
    if (!terrain_.Load(engine)) return 0;
    return models_.Load(engine) ? 1 : 0;
}

} // namespace vesk
