// Writes the small ExcelJS workbook that the edited-package tests open, as ExcelJS writes it.
// Run from a scratch folder where `npm install exceljs` was done:
//   NODE_PATH=/tmp/exceljs/node_modules node scripts/make-exceljs-fixture.js \
//       ExcelEngine/tests/testdata/document
// exceljs-linked-sheets.xlsx: the sheets Data and Other. Data holds in A1 a link to Other!A1,
// which ExcelJS writes as the location "#Other!A1", and the formula Other!A1*2 in B1; Other
// holds 21 in A1.
'use strict';
const path = require('path');
const ExcelJS = require('exceljs');

(async () => {
    const book = new ExcelJS.Workbook();
    book.created = book.modified = new Date(Date.UTC(2024, 0, 1));
    const data = book.addWorksheet('Data');
    const other = book.addWorksheet('Other');
    data.getCell('A1').value = { text: 'Go to Other', hyperlink: '#Other!A1' };
    data.getCell('B1').value = { formula: 'Other!A1*2' };
    other.getCell('A1').value = 21;
    await book.xlsx.writeFile(path.join(process.argv[2], 'exceljs-linked-sheets.xlsx'));
})();
