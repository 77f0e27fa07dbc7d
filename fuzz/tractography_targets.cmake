# The tractography and NIfTI fuzz targets; their seeds are in
# fuzz/corpus/<name>/ and their words in fuzz/tractography.dict.
list(APPEND VARDEL_FUZZERS fuzz_trk_file fuzz_tck_file fuzz_trx_file fuzz_nifti_image)
