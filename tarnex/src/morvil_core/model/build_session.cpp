// The session over the embedded model; kept out of the tarnex library so that
// only what links tarnex_model carries the model's bytes.
#include "morvil_core/model/model_bytes.h"
#include "morvil_core/model_session.h"

namespace tarnex::morvil_core {

Result<ModelSession> build_session() { return build_session_from(MODEL_BYTES()); }

}  // namespace tarnex::morvil_core
