// The entry points of one level's unfiltering routines
// (png_unfilter_lanes_impl.h); png_row_kernels.h includes this file inside
// the namespace of each level. Their contracts are PngRowPath's and
// PngRowKernel's (png_row_walk.h). No include guard, for that reason.

const uint8_t* UnfilterRowFastImpl(uint8_t type, const uint8_t* raw, const uint8_t* prev,
                                   uint8_t* out, uint32_t n, uint32_t d);
void RowPairFastImpl(uint8_t type, const uint8_t* raw0, const uint8_t* raw1, const uint8_t* prev,
                     uint8_t* out0, uint8_t* out1, uint32_t n, uint32_t d);
const uint8_t* UnfilterRowSwappedImpl(uint8_t type, const uint8_t* raw, const uint8_t* prev,
                                      uint8_t* out, uint32_t n, uint32_t d);
void RowPairSwappedImpl(uint8_t type, const uint8_t* raw0, const uint8_t* raw1, const uint8_t* prev,
                        uint8_t* out0, uint8_t* out1, uint32_t n, uint32_t d);
void PaethPredictMany(const uint8_t* left, const uint8_t* up, const uint8_t* upLeft, uint8_t* out,
                      size_t count);
