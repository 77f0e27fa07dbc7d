# The tractography and NIfTI fuzz targets. include() this from
# fuzz/CMakeLists.txt before the targets are made, and add their names
# (trk_file tck_file trx_file nifti_image) to the default list of
# tools/run_fuzz.sh; their seeds are in fuzz/corpus/<name>/.
list(APPEND VARDEL_FUZZERS fuzz_trk_file fuzz_tck_file fuzz_trx_file fuzz_nifti_image)
