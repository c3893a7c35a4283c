# add_product_installer(): packages a product description and file list into a setup executable.
