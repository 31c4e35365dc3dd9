<?xml version="1.0" encoding="UTF-8"?>
<!-- Estado das aplicações (nothing to show yet). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Estado das aplicações</h1>
<p>Sem informações.</p>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
